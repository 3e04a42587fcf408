// The texts the error detail tests compare: the library's sentence and the
// system's words for an error number.
#pragma once

#include <string>

#include "Talvex.h"
#include "platform/platform.h"

namespace talvex::test {

inline std::string OsText(int osError)
{
    char text[160];
    platform::DescribeOsError(osError, text, sizeof text);
    return text;
}

// GetLastErrorDetail's sentence on this thread.
inline std::string Detail()
{
    char text[256];
    GetLastErrorDetail(text, sizeof text);
    return text;
}

}  // namespace talvex::test
