// Per-thread values in fiber-local storage, whose callback frees a thread's
// record when the thread ends, in a DLL and a program alike. The indexes are
// made once, on the first use from any thread; FlsGetValue never allocates.
#include <windows.h>

#include <atomic>

#include "platform/platform.h"

namespace talvex::platform {
namespace {

INIT_ONCE indexesOnce = INIT_ONCE_STATIC_INIT;
DWORD indexes[kThreadValues];
bool indexesMade = false;
// Set by every thread that stores a record, always to the same function.
std::atomic<void (*)(void*)> releaseRecord{nullptr};

void WINAPI ReleaseRecord(void* record)
{
    if (auto* release = releaseRecord.load(std::memory_order_relaxed);
        record != nullptr && release != nullptr) {
        release(record);
    }
}

BOOL CALLBACK MakeIndexes(PINIT_ONCE, void*, void**)
{
    for (int which = 0; which < kThreadValues; ++which) {
        const bool isRecord = which == static_cast<int>(ThreadValue::kFailureRecord);
        indexes[which] = FlsAlloc(isRecord ? ReleaseRecord : nullptr);
        if (indexes[which] == FLS_OUT_OF_INDEXES) {
            for (int made = 0; made < which; ++made) {
                FlsFree(indexes[made]);
            }
            return TRUE;
        }
    }
    indexesMade = true;
    return TRUE;
}

bool IndexesMade()
{
    InitOnceExecuteOnce(&indexesOnce, MakeIndexes, nullptr, nullptr);
    return indexesMade;
}

}  // namespace

void* GetThreadValue(ThreadValue which)
{
    if (!IndexesMade()) {
        return nullptr;
    }
    // FlsGetValue sets the thread's last error; keep the one a failing call
    // left, and the host's.
    const DWORD hostError = GetLastError();
    void* value = FlsGetValue(indexes[static_cast<int>(which)]);
    SetLastError(hostError);
    return value;
}

bool SetThreadValue(ThreadValue which, void* value)
{
    const DWORD hostError = GetLastError();
    const bool set = IndexesMade() && FlsSetValue(indexes[static_cast<int>(which)], value) != FALSE;
    SetLastError(hostError);
    return set;
}

void AtThreadEndForRecord(void (*release)(void* record))
{
    releaseRecord.store(release, std::memory_order_relaxed);
}

}  // namespace talvex::platform
