/*
 * Feeds TOML files to LoadConfig and checks what comes back: a filled configuration, or a list of
 * errors that point at a file, line and key. Apart from the test of the default file, the texts
 * are written to a scratch directory that lives as long as the test. A common head supplies the
 * two required tables, so a test can add just the part it is about. Line numbers in the expected
 * errors count from the top of that head, so changing its length shifts them.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "config/config.h"
#include "scratch_directory.h"

namespace talvex::gateway {
namespace {

// The file is called talvexd.toml because the expected errors begin with its full path. The stream
// is a temporary that closes at the end of its statement, so the text is on disk before LoadConfig
// opens it.
ConfigResult LoadText(const tools::ScratchDirectory& dir, const std::string& text)
{
    const std::string path = dir.Path().string() + "/talvexd.toml";
    std::ofstream(path) << text;
    return LoadConfig(path);
}

constexpr const char* kHead =
    "[gateway]\nsite = \"lib-04\"\nid = \"gw1\"\n\n[store]\npath = \"/var/lib/talvexd/store.db\"\n";

TEST(Config, ReadsPortalsWithTheirDefaults)
{
    tools::ScratchDirectory dir;
    const ConfigResult result =
        LoadText(dir, std::string(kHead) +
                          "[[portal]]\nid = \"p1\"\nnet = \"127.0.0.1:4001\"\n"
                          "[[portal]]\nid = \"p2\"\ndevice = \"/dev/ttyUSB0\"\n"
                          "poll_interval_ms = 250\nenabled = false\n");
    // Stops the test here on failure, since the next line dereferences the optional.
    ASSERT_TRUE(result.config) << (result.errors.empty() ? "" : result.errors.front());
    const Config& config = *result.config;
    EXPECT_EQ(config.site, "lib-04");
    ASSERT_EQ(config.portals.size(), 2U);
    EXPECT_EQ(config.portals[0].host, "127.0.0.1");
    EXPECT_EQ(config.portals[0].port, 4001);
    // The first portal gives no interval, so 100 ms is the default; the second sets 250 and must
    // keep it.
    EXPECT_EQ(config.portals[0].pollInterval, std::chrono::milliseconds(100));
    EXPECT_EQ(config.portals[1].device, "/dev/ttyUSB0");
    EXPECT_EQ(config.portals[1].pollInterval, std::chrono::milliseconds(250));
    EXPECT_FALSE(config.portals[1].enabled);
    EXPECT_EQ(config.store.durability, Durability::kFull);
}

TEST(Config, EveryErrorNamesFileLineAndKey)
{
    // Each row: the text after the common head, and the start of the one
    // error it must give after the file name.
    const struct {
        const char* name;
        const char* text;
        const char* error;
    } kCases[] = {
        {"bad_endpoint", "[[portal]]\nid = \"p1\"\nnet = \"localhost\"\n",
         ":10: portal[0].net: expected"},
        {"port_out_of_range", "[[portal]]\nid = \"p1\"\nnet = \"127.0.0.1:70000\"\n",
         ":10: portal[0].net:"},
        {"address_too_big", "[[portal]]\nid = \"p1\"\nnet = \"127.0.0.1:1\"\naddress = 256\n",
         ":11: portal[0].address: expected 0 to 255, got 256"},
        {"both_net_and_device",
         "[[portal]]\nid = \"p1\"\nnet = \"127.0.0.1:1\"\ndevice = \"/dev/x\"\n",
         ":11: portal[0].device: a portal has either net or device"},
        {"duplicate_id",
         "[[portal]]\nid = \"p1\"\nnet = \"127.0.0.1:1\"\n[[portal]]\nid = \"p1\"\nnet = "
         "\"127.0.0.1:2\"\n",
         ":12: portal[1].id: a second portal"},
        {"unknown_key", "[[portal]]\nid = \"p1\"\nnet = \"127.0.0.1:1\"\ncolour = 3\n",
         ":11: portal[0].colour: unknown key"},
        {"wrong_type", "[[portal]]\nid = \"p1\"\nnet = \"127.0.0.1:1\"\nenabled = \"yes\"\n",
         ":11: portal[0].enabled: expected true or false"},
        {"bad_synchronous", "[store2]\n", ":8: store2: unknown key"},
        {"syntax", "[[portal]\n", ":8:"},
    };
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.name);
        tools::ScratchDirectory dir;
        const ConfigResult result = LoadText(dir, std::string(kHead) + "\n" + row.text);
        EXPECT_FALSE(result.config);
        // Exactly one error is allowed, so a mistake must not set off follow-up errors about the
        // same portal.
        ASSERT_EQ(result.errors.size(), 1U) << (result.errors.empty() ? "" : result.errors.front());
        // Searching backwards from position 0 can match just at the start, so this is a prefix
        // test. The wording after the prefix may change freely.
        EXPECT_EQ(result.errors.front().rfind(dir.Path().string() + "/talvexd.toml" + row.error, 0),
                  0U)
            << result.errors.front();
    }
}

TEST(Config, TheShippedDefaultIsGood)
{
    const ConfigResult result = LoadConfig(TALVEXD_DEFAULT_CONFIG);
    ASSERT_TRUE(result.config) << result.errors.front();
    // With no portals configured the file must still load, so an empty list is valid.
    EXPECT_TRUE(result.config->portals.empty());
    EXPECT_EQ(result.config->store.durability, Durability::kFull);
    EXPECT_EQ(result.config->http.listen, "127.0.0.1:8080");
}

TEST(Config, MissingSectionsAreReported)
{
    tools::ScratchDirectory dir;
    const ConfigResult result = LoadText(dir, "[[portal]]\nid = \"p1\"\nnet = \"127.0.0.1:1\"\n");
    // Both missing tables are reported in one load, [gateway] first: the loader does not stop at
    // the first error.
    ASSERT_EQ(result.errors.size(), 2U);
    EXPECT_NE(result.errors[0].find("missing table [gateway]"), std::string::npos);
    EXPECT_NE(result.errors[1].find("missing table [store]"), std::string::npos);
}

}  // namespace
}  // namespace talvex::gateway
