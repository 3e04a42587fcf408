// The [outputs.mqtt] table's discovery settings: off by default, and every
// mistake named with its file, line and key.
#include <gtest/gtest.h>

#include <fstream>

#include "config/config.h"
#include "mqtt/mqtt_config.h"
#include "scratch_directory.h"

namespace talvex::gateway {
namespace {

constexpr const char* kHead =
    "[gateway]\nsite = \"lib-04\"\nid = \"gw1\"\n\n[store]\npath = \"store.db\"\n\n"
    "[outputs.mqtt]\n";

// Carries the outcome of both stages. If loading the file fails, options stays empty and errors
// holds the loader's messages; otherwise errors holds what reading the MQTT table reported.
struct Read {
    std::optional<MqttOptions> options;
    std::vector<std::string> errors;
    std::string path;
};

Read ReadText(const tools::ScratchDirectory& dir, const std::string& text)
{
    Read read;
    read.path = dir.Path().string() + "/talvexd.toml";
    // The temporary stream closes at the end of the statement, so the loader sees the complete
    // file.
    std::ofstream(read.path) << kHead << text;
    const ConfigResult result = LoadConfig(read.path);
    if (!result.config) {
        read.errors = result.errors;
        return read;
    }
    // Appears only once the file has loaded, since the MQTT table is read from the loaded
    // configuration.
    read.options = ReadMqttOptions(*result.config, read.errors);
    return read;
}

TEST(MqttConfig, DiscoveryIsOffUnlessAskedFor)
{
    tools::ScratchDirectory dir;
    const Read plain = ReadText(dir, "");
    ASSERT_TRUE(plain.options && plain.errors.empty());
    EXPECT_FALSE(plain.options->homeAssistant);
    EXPECT_EQ(plain.options->discoveryPrefix, "homeassistant");

    const Read on = ReadText(dir, "home_assistant = true\ndiscovery_prefix = \"site/ha\"\n");
    ASSERT_TRUE(on.options && on.errors.empty()) << on.errors.front();
    EXPECT_TRUE(on.options->homeAssistant);
    EXPECT_EQ(on.options->discoveryPrefix, "site/ha");
}

TEST(MqttConfig, DiscoveryMistakesNameFileLineAndKey)
{
    const struct {
        const char* name;
        const char* text;
        const char* error;
    } kCases[] = {
        {"not_a_flag", "home_assistant = \"yes\"\n",
         ":9: outputs.mqtt.home_assistant: expected true or false"},
        {"wildcard", "discovery_prefix = \"ha/#\"\n",
         ":9: outputs.mqtt.discovery_prefix: expected"},
        {"plus", "discovery_prefix = \"h+a\"\n", ":9: outputs.mqtt.discovery_prefix: expected"},
        {"empty", "discovery_prefix = \"\"\n", ":9: outputs.mqtt.discovery_prefix: expected"},
        {"empty_level", "discovery_prefix = \"ha//x\"\n",
         ":9: outputs.mqtt.discovery_prefix: expected"},
        {"trailing_slash", "discovery_prefix = \"ha/\"\n",
         ":9: outputs.mqtt.discovery_prefix: expected"},
    };
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.name);
        tools::ScratchDirectory dir;
        const Read read = ReadText(dir, row.text);
        // Exactly one message per mistake: a second, follow-on error would fail the case as well.
        ASSERT_EQ(read.errors.size(), 1U) << (read.errors.empty() ? "" : read.errors.front());
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. Cases that end in "expected" leave the rest of the wording open.
        EXPECT_EQ(read.errors.front().rfind(read.path + row.error, 0), 0U) << read.errors.front();
    }
}

}  // namespace
}  // namespace talvex::gateway
