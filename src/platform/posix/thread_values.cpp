// Per-thread values in POSIX thread-specific data. The keys are made once,
// on the first use from any thread; pthread_getspecific never allocates, and
// glibc stores the first 32 keys of a thread inside the thread itself.
#include <pthread.h>

#include <atomic>

#include "platform/platform.h"

namespace talvex::platform {
namespace {

pthread_once_t keysOnce = PTHREAD_ONCE_INIT;
pthread_key_t keys[kThreadValues];
bool keysMade = false;
// Set by every thread that stores a record, always to the same function.
std::atomic<void (*)(void*)> releaseRecord{nullptr};

void ReleaseRecord(void* record)
{
    if (auto* release = releaseRecord.load(std::memory_order_relaxed); release != nullptr) {
        release(record);
    }
}

void MakeKeys()
{
    for (int which = 0; which < kThreadValues; ++which) {
        const bool isRecord = which == static_cast<int>(ThreadValue::kFailureRecord);
        if (pthread_key_create(&keys[which], isRecord ? ReleaseRecord : nullptr) != 0) {
            for (int made = 0; made < which; ++made) {
                pthread_key_delete(keys[made]);
            }
            return;
        }
    }
    keysMade = true;
}

bool KeysMade()
{
    pthread_once(&keysOnce, MakeKeys);
    return keysMade;
}

}  // namespace

void* GetThreadValue(ThreadValue which)
{
    return KeysMade() ? pthread_getspecific(keys[static_cast<int>(which)]) : nullptr;
}

bool SetThreadValue(ThreadValue which, void* value)
{
    return KeysMade() && pthread_setspecific(keys[static_cast<int>(which)], value) == 0;
}

void AtThreadEndForRecord(void (*release)(void* record))
{
    releaseRecord.store(release, std::memory_order_relaxed);
}

}  // namespace talvex::platform
