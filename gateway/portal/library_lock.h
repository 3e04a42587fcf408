// The library takes opens and closes only while no other call runs. Calls on
// different links may overlap one another, so calls share this lock and
// opens and closes hold it alone. Every library call of the workers goes
// through it; nothing else calls the library.
#pragma once

#include <shared_mutex>

namespace talvex::gateway {

std::shared_mutex& LibraryLock();

}  // namespace talvex::gateway
