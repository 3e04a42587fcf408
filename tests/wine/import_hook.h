// Replaces one entry of a loaded module's import address table, so that a
// test sees (and may change) what the module hands to a Win32 function. The
// entry is restored when the hook goes.
#pragma once

#include <windows.h>

namespace talvex::wine_test {

class ImportHook {
public:
    // Points `module`'s import of `function` (any DLL) at `replacement`;
    // Original() is the function it pointed at, nullptr when the module does
    // not import it.
    ImportHook(HMODULE module, const char* function, void* replacement);
    ImportHook(const ImportHook&) = delete;
    ImportHook& operator=(const ImportHook&) = delete;
    ~ImportHook();

    void* Original() const { return original_; }

private:
    static void Write(ULONG_PTR* entry, ULONG_PTR value);

    ULONG_PTR* entry_ = nullptr;
    void* original_ = nullptr;
};

}  // namespace talvex::wine_test
