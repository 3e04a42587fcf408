// The header's version macros and the library's version agree with VERSION,
// which the build passes in as TALVEX_EXPECTED_VERSION.
#include <gtest/gtest.h>

#include <string>

#include "Talvex.h"

namespace talvex::test {
namespace {

TEST(VersionTest, HeaderMacrosSpellTheVersionFile)
{
    const std::string fromMacros = std::to_string(TALVEX_VERSION_MAJOR) + "." +
                                   std::to_string(TALVEX_VERSION_MINOR) + "." +
                                   std::to_string(TALVEX_VERSION_PATCH);
    EXPECT_EQ(fromMacros, TALVEX_EXPECTED_VERSION);
    EXPECT_EQ(TALVEX_VERSION_NUMBER,
              TALVEX_VERSION_MAJOR * 10000 + TALVEX_VERSION_MINOR * 100 + TALVEX_VERSION_PATCH);
}

TEST(VersionTest, LibraryReportsTheHeaderVersion)
{
    EXPECT_EQ(GetLibraryVersion(), TALVEX_VERSION_NUMBER);
}

}  // namespace
}  // namespace talvex::test
