/* Talvex.dll's version resource as Windows reads it: file and product
 * version in numbers and in words agree with VERSION, which the build passes
 * in as TALVEX_EXPECTED_VERSION, and with the header the host compiled
 * against. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "Talvex.h"

/* Returns 1 for a failed check and 0 for one that holds, so that main can add the results up into
   its failure count. */
static int Check(int holds, const char* what)
{
    if (!holds) {
        printf("failed: %s\n", what);
    }
    return !holds;
}

static const char* StringValue(void* info, const char* name)
{
    char path[64];
    char* value = NULL;
    UINT length = 0;
    /* 0409 is US English and 04B0 the Unicode code page; strings stored under another pair are not
       found. The prefix takes 25 characters and FileDescription, the longest name asked for, 15,
       so the path fits with its terminator. */
    snprintf(path, sizeof path, "\\StringFileInfo\\040904B0\\%s", name);
    if (!VerQueryValueA(info, path, (void**)&value, &length) || length == 0) {
        return "";
    }
    /* Points into the info block, so main frees that block only after the last comparison. */
    return value;
}

int main(void)
{
    char dll[MAX_PATH];
    DWORD ignored = 0;
    VS_FIXEDFILEINFO* fixed = NULL;
    UINT fixedLength = 0;
    /* Windows packs the four version parts as 16-bit halves: 2.5.1 gives high 0x00020005 and low
       0x00010000, so the fourth part must be zero. */
    const DWORD high = ((DWORD)TALVEX_VERSION_MAJOR << 16) | TALVEX_VERSION_MINOR;
    const DWORD low = (DWORD)TALVEX_VERSION_PATCH << 16;
    int failures = 0;
    DWORD size = 0;
    void* info = NULL;

    failures += Check(GetLibraryVersion() == TALVEX_VERSION_NUMBER,
                      "GetLibraryVersion gives the header's version");
    if (GetModuleFileNameA(GetModuleHandleA("Talvex.dll"), dll, sizeof dll) == 0) {
        puts("failed: Talvex.dll is not loaded");
        return 1;
    }
    size = GetFileVersionInfoSizeA(dll, &ignored);
    info = size > 0 ? malloc(size) : NULL;
    /* The order matters: a null info ends the chain first, and the root block can be queried only
       once the resource is loaded. */
    if (info == NULL || !GetFileVersionInfoA(dll, 0, size, info) ||
        !VerQueryValueA(info, "\\", (void**)&fixed, &fixedLength) || fixedLength < sizeof *fixed) {
        puts("failed: Talvex.dll has no version resource");
        free(info);
        return 1;
    }
    failures += Check(fixed->dwFileVersionMS == high && fixed->dwFileVersionLS == low,
                      "the numeric file version is the header's");
    failures += Check(fixed->dwProductVersionMS == high && fixed->dwProductVersionLS == low,
                      "the numeric product version is the header's");
    failures += Check(strcmp(StringValue(info, "FileVersion"), TALVEX_EXPECTED_VERSION) == 0,
                      "FileVersion is VERSION");
    failures += Check(strcmp(StringValue(info, "ProductVersion"), TALVEX_EXPECTED_VERSION) == 0,
                      "ProductVersion is VERSION");
    failures += Check(strncmp(StringValue(info, "FileDescription"), "Talvex", 6) == 0,
                      "FileDescription names Talvex");
    free(info);
    printf("%d checks failed\n", failures);
    /* The exit status is the failure count, so zero means success. */
    return failures;
}
