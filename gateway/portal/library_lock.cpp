/*
 * Gives all callers the same process-wide lock, created on first use.
 */
#include "portal/library_lock.h"

namespace talvex::gateway {

std::shared_mutex& LibraryLock()
{
    static std::shared_mutex lock;
    return lock;
}

}  // namespace talvex::gateway
