// The result codes, by the public header's names.
#pragma once

#include "Talvex.h"

namespace talvex::link {

inline constexpr int kResultOk = RESULT_OK;
inline constexpr int kErrComm = ERR_COMM;
inline constexpr int kErrCrc = ERR_CRC;
inline constexpr int kErrInvalidHandle = ERR_INVALID_HANDLE;
inline constexpr int kErrNoData = ERR_NO_DATA;
inline constexpr int kErrInvalidArgument = ERR_INVALID_ARGUMENT;

}  // namespace talvex::link
