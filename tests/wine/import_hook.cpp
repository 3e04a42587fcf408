/*
 * Walks a loaded module's import tables in memory to find the address slot for a named function,
 * then swaps that slot for a replacement. The constructor saves the old pointer before it writes,
 * and the destructor writes it back. When the module is null or has no such import, the slot
 * pointer stays null and neither of them writes anything.
 */
#include "import_hook.h"

#include <cstring>

namespace talvex::wine_test {
namespace {

template <class T>
T* At(HMODULE module, DWORD offset)
{
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + offset);
}

ULONG_PTR* FindEntry(HMODULE module, const char* function)
{
    const auto* dos = At<IMAGE_DOS_HEADER>(module, 0);
    const auto* nt = At<IMAGE_NT_HEADERS>(module, static_cast<DWORD>(dos->e_lfanew));
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) {
        return nullptr;
    }
    for (auto* library = At<IMAGE_IMPORT_DESCRIPTOR>(module, imports.VirtualAddress);
         library->Name != 0; ++library) {
        // The two arrays run in parallel; the loader has overwritten FirstThunk with addresses, so
        // the names have to come from OriginalFirstThunk.
        const auto* names = At<IMAGE_THUNK_DATA>(module, library->OriginalFirstThunk);
        auto* addresses = At<IMAGE_THUNK_DATA>(module, library->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
            // An import by ordinal has no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            const auto* byName =
                At<IMAGE_IMPORT_BY_NAME>(module, static_cast<DWORD>(names->u1.AddressOfData));
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0) {
                return reinterpret_cast<ULONG_PTR*>(&addresses->u1.Function);
            }
        }
    }
    return nullptr;
}

}  // namespace

ImportHook::ImportHook(HMODULE module, const char* function, void* replacement)
    : entry_(module != nullptr ? FindEntry(module, function) : nullptr)
{
    if (entry_ != nullptr) {
        original_ = reinterpret_cast<void*>(*entry_);  // NOLINT(performance-no-int-to-ptr)
        Write(entry_, reinterpret_cast<ULONG_PTR>(replacement));
    }
}

ImportHook::~ImportHook()
{
    if (entry_ != nullptr) {
        Write(entry_, reinterpret_cast<ULONG_PTR>(original_));
    }
}

void ImportHook::Write(ULONG_PTR* entry, ULONG_PTR value)
{
    DWORD protection = 0;
    VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &protection);
    *entry = value;
    // Puts the old protection back; VirtualProtect fails without a place for the previous value,
    // so the variable serves twice.
    VirtualProtect(entry, sizeof *entry, protection, &protection);
}

}  // namespace talvex::wine_test
