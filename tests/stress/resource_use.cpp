/*
 * Counts the entries of /proc/self/fd, the iterator's own descriptor included, and reads the
 * allocated bytes from glibc's mallinfo2.
 */
#include "resource_use.h"

#include <malloc.h>

#include <filesystem>

namespace talvex::stress {

ResourceUse CurrentUse()
{
    int descriptors = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++descriptors;
    }
    return {descriptors, mallinfo2().uordblks};
}

}  // namespace talvex::stress
