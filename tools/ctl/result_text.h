// Result codes of the library in words.
#pragma once

#include <string>

namespace talvex::ctl {

// The code's name from Talvex.h ("ERR_COMM"); 1 to 15 are the controller's own.
std::string ResultName(int result);

// "(48, ERR_COMM)".
std::string ResultCode(int result);

// "no reply from the controller (48, ERR_COMM)".
std::string DescribeResult(int result);

}  // namespace talvex::ctl
