#!/usr/bin/env bash
# Usage: check_dll.sh OBJDUMP DLL EXPECTED_EXPORTS
# The DLL must be x86-64; its export table, as objdump -p shows it, must be
# exactly the "ordinal name" lines of EXPECTED_EXPORTS, with no export by
# ordinal alone; it may import from the system's own DLLs only; and nothing in
# it can throw: libstdc++ is linked in statically, so the symbol table shows
# whether any of its throwing or allocating code came along.
set -euo pipefail
objdump=$1 dll=$2 expected=$3
dump=$("$objdump" -p "$dll")
status=0

if ! grep -q 'file format pei-x86-64$' <<< "$dump"; then
    echo "$dll is not an x86-64 DLL"
    status=1
fi

base=$(sed -n 's/^Export Address Table -- Ordinal Base \([0-9]*\)$/\1/p' <<< "$dump")
# Lines "[index] name" of the name table; the ordinal is index + base.
named=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *\([0-9]*\)\] \(.*\)$/\1 \2/p' \
    <<< "$dump" | awk -v base="$base" '{ print $1 + base, $2 }' | sort -n)
if ! diff <(grep -v '^#' "$expected" | sort -n) <(printf '%s\n' "$named"); then
    echo "export table of $dll differs from $expected (<: expected, >: built)"
    status=1
fi
addressed=$(sed -n 's/^[[:space:]]*\[ *[0-9]*\] +base\[ *\([0-9]*\)\] [0-9a-f]* Export RVA$/\1/p' <<< "$dump")
if [ "$(sort -n <<< "$addressed")" != "$(cut -d' ' -f1 <<< "$named")" ]; then
    echo "exports without a name in $dll"
    status=1
fi

imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<< "$dump")
foreign=$(grep -Eiv '^(KERNEL32|WS2_32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\.dll$' \
    <<< "$imports" || true)
if [ -n "$foreign" ]; then
    echo "$dll imports from DLLs that are not the system's: $foreign"
    status=1
fi
throwing=$("$objdump" -t "$dll" |
    grep -oE '__cxa_throw|__cxa_allocate_exception|__gxx_personality[a-z0-9_]*|_Unwind_Resume|_Zn[wa][ym]' |
    sort -u || true)
if [ -n "$throwing" ]; then
    echo "$dll holds code that throws or allocates with operator new: $throwing"
    status=1
fi
exit $status
