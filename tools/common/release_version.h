// The release these tools belong to: VERSION, as the build passes it in.
#pragma once

namespace talvex::tools {

inline constexpr const char* kReleaseVersion = TALVEX_RELEASE_VERSION;

}  // namespace talvex::tools
