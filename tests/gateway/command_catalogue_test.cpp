// The command catalogue against a real simulated controller over loopback TCP:
// what each command writes reads back the same, every bad argument is refused
// with its reason before anything is sent, and failures carry the library's
// detail in the one error form.
#include <gtest/gtest.h>

#include <Talvex.h>

#include <string>

#include "commands/catalogue.h"
#include "library_link.h"
#include "sim_process.h"

namespace talvex::gateway {
namespace {

using nlohmann::json;
using tools::LibraryLink;
using tools::SimProcess;

// Hex text of a whole alarm rule whose bytes count up from `fill`: Rule(0x10) begins "10 11 12".
// Rising values show a shifted or reordered byte, which a constant fill would hide.
std::string Rule(std::uint8_t fill)
{
    std::string text;
    for (int i = 0; i < TALVEX_ALARM_RULE_SIZE; ++i) {
        // Room for a space, two hex digits and the terminating zero.
        char pair[4];
        std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : " %02X", (fill + i) & 0xFF);
        text += pair;
    }
    return text;
}

// GoogleTest builds a new fixture for each test, so each one has its own simulator and link, and
// settings written by one test are not seen by the next.
class CommandCatalogueTest : public ::testing::Test {
protected:
    // Takes a command the whole way: catalogue lookup, argument check, call on the open link, JSON
    // answer. A bad argument throws out of PrepareCommand, before the prepared command is called
    // with the link's handle.
    json Run(const std::string& command, const json& body = json::object())
    {
        const CatalogueEntry* entry = FindCatalogueEntry(command);
        if (entry == nullptr) {
            ADD_FAILURE() << "no command " << command;
            return {};
        }
        const Outcome outcome = PrepareCommand(*entry, body)(link_.Handle(), *link_.Address());
        return OutcomeJson(command, outcome);
    }

    // Must stay declared before link_, which takes its address from here while being constructed.
    // Destruction runs in reverse, so the link goes before the simulator. Port 0 lets the system
    // pick a free port.
    SimProcess sim_{{"--tcp", "127.0.0.1:0"}};
    LibraryLink link_{sim_.First("tcp")};
};

// One setting written by the command `set` and read back by the command `get`.
struct RoundTrip {
    const char* name;
    const char* set;
    json arguments;
    const char* get;
    json expected;  // what the read gives back among its values
};

TEST_F(CommandCatalogueTest, WhatEachSettingWritesReadsBack)
{
    ASSERT_EQ(link_.Result(), RESULT_OK);
    // A bit_length of 12 needs two bytes in 'bits', and 0 goes with an empty text. In the clock's
    // bytes the year counts from 2000, so 2031 is 31, or 1F.
    const RoundTrip cases[] = {
        {"configuration",
         "set_configuration",
         {{"bytes", "01 02 03 04 05 06 07"}},
         "get_configuration",
         {{"bytes", "01 02 03 04 05 06 07"}}},
        {"work_parameters",
         "set_work_parameters",
         {{"bytes", "0A 0B 0C FF"}},
         "get_work_parameters",
         {{"bytes", "0A 0B 0C FF"}}},
        {"eas_work_style",
         "set_eas_work_style",
         {{"bytes", "03 04"}},
         "get_eas_work_style",
         {{"bytes", "03 04"}}},
        {"alarm_rules",
         "set_eas_alarm_rules",
         {{"param", 9}, {"rule1", Rule(0x10)}, {"rule2", Rule(0x80)}},
         "get_eas_alarm_rules",
         {{"param", 9}, {"rule1", Rule(0x10)}, {"rule2", Rule(0x80)}}},
        {"read_parameters",
         "set_read_parameters",
         {{"params", "01 02 03 04 05"}, {"pair", "A0 A1"}, {"bit_length", 12}, {"bits", "F0 0F"}},
         "get_read_parameters",
         {{"params", "01 02 03 04 05"}, {"pair", "A0 A1"}, {"bit_length", 12}, {"bits", "F0 0F"}}},
        {"read_parameters_without_bits",
         "set_read_parameters",
         {{"params", "05 04 03 02 01"}, {"pair", "00 00"}, {"bit_length", 0}, {"bits", ""}},
         "get_read_parameters",
         {{"bit_length", 0}, {"bits", ""}}},
        {"clock",
         "set_clock",
         {{"clock", "2031-02-03T04:05:06"}},
         "get_clock",
         {{"clock", "2031-02-03T04:05:06"}, {"bytes", "1F 02 03 04 05 06"}}},
    };
    // The cases share one controller and run in order, so the second read_parameters case must
    // overwrite the bits left by the first.
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        const json written = Run(c.set, c.arguments);
        EXPECT_EQ(written["result"], RESULT_OK) << written.dump();
        EXPECT_EQ(written["result_name"], "RESULT_OK");
        EXPECT_FALSE(written.contains("error"));
        const json read = Run(c.get);
        ASSERT_EQ(read["result"], RESULT_OK) << read.dump();
        // Only the keys named in `expected` are compared; a read may return more values without
        // failing.
        for (const auto& [key, value] : c.expected.items()) {
            EXPECT_EQ(read["values"][key], value) << key;
        }
    }
}

TEST_F(CommandCatalogueTest, OutputsAndReadsAnswerWithTheirValues)
{
    ASSERT_EQ(link_.Result(), RESULT_OK);
    EXPECT_EQ(Run("buzzer_led", {{"bytes", "01 02 03 04 05 06"}})["result"], RESULT_OK);
    EXPECT_EQ(Run("relay", {{"value", 1}})["result"], RESULT_OK);
    EXPECT_EQ(Run("voice", {{"value", 3}})["result"], RESULT_OK);
    EXPECT_EQ(Run("set_inventory", {{"status", 1}})["result"], RESULT_OK);
    // This setting is checked through its own answer, which carries the direction.
    EXPECT_EQ(Run("set_ir_direction", {{"direction", 1}})["values"]["direction"], 1);
    EXPECT_EQ(Run("get_reader_connection")["values"]["reader_connected"], true);
    EXPECT_EQ(Run("get_info")["values"]["info"], "01 04 02");
    EXPECT_EQ(Run("clear_statistics")["result"], RESULT_OK);
    const json stats = Run("get_statistics")["values"];
    for (const char* record : {"stat1", "stat2", "stat3"}) {
        EXPECT_TRUE(stats[record].contains("value16")) << stats.dump();
        EXPECT_TRUE(stats[record].contains("value8")) << stats.dump();
    }
    // Without a clock the gateway's own time is set: it reads back as a date.
    EXPECT_EQ(Run("set_clock")["result"], RESULT_OK);
    // The time itself varies from run to run, so only the length is checked: "2031-02-03T04:05:06"
    // has 19 characters.
    EXPECT_EQ(Run("get_clock")["values"]["clock"].get<std::string>().size(), 19U);
}

struct Refusal {
    const char* name;
    const char* command;
    json body;
    // A part of the message is enough, as the test searches for it within the full text.
    const char* reason;
};

TEST_F(CommandCatalogueTest, BadArgumentsAreRefusedWithTheirReasonAndNothingIsSent)
{
    ASSERT_EQ(link_.Result(), RESULT_OK);
    // These bytes differ from those in the refused set_configuration cases, so the read after the
    // loop can tell whether one of them got through.
    ASSERT_EQ(Run("set_configuration", {{"bytes", "11 12 13 14 15 16 17"}})["result"], RESULT_OK);
    // Each row breaks one rule. Nine bits need two bytes, so the single "FF" is too short; 30
    // February has the right form but is no date; 1999 lies before the first year the clock
    // accepts.
    const Refusal cases[] = {
        {"six_of_seven_bytes",
         "set_configuration",
         {{"bytes", "01 02 03 04 05 06"}},
         "set_configuration takes 7 bytes in 'bytes', got 6"},
        {"bytes_as_numbers",
         "set_configuration",
         {{"bytes", json::array({1, 2})}},
         "'bytes' must be hex bytes"},
        {"hex_with_two_spaces",
         "set_configuration",
         {{"bytes", "01  02 03 04 05 06 07"}},
         "'bytes' must be hex bytes"},
        {"not_hex",
         "set_configuration",
         {{"bytes", "zz 02 03 04 05 06 07"}},
         "'bytes' must be hex bytes"},
        {"missing", "relay", json::object(), "relay: argument 'value' is missing"},
        {"above_255", "relay", {{"value", 256}}, "'value' must be 0 to 255, got 256"},
        {"negative", "voice", {{"value", -1}}, "'value' must be 0 to 255, got -1"},
        {"fraction", "relay", {{"value", 1.5}}, "must be a whole number"},
        {"text_for_number", "relay", {{"value", "1"}}, "must be a whole number"},
        {"unknown_argument", "relay", {{"value", 1}, {"valu", 2}}, "takes no argument 'valu'"},
        {"bits_shorter_than_length",
         "set_read_parameters",
         {{"params", "01 02 03 04 05"}, {"pair", "00 00"}, {"bit_length", 9}, {"bits", "FF"}},
         "takes 2 bytes in 'bits', got 1"},
        {"rule_too_short",
         "set_eas_alarm_rules",
         {{"param", 1}, {"rule1", "01"}, {"rule2", Rule(0)}},
         "takes 62 bytes in 'rule1', got 1"},
        {"clock_no_date", "set_clock", {{"clock", "2031-02-30T04:05:06"}}, "'clock' must be"},
        {"clock_before_2000", "set_clock", {{"clock", "1999-12-31T23:59:59"}}, "'clock' must be"},
        {"body_not_object", "relay", json::array({1}), "the body must be a JSON object"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        const CatalogueEntry* entry = FindCatalogueEntry(c.command);
        ASSERT_NE(entry, nullptr);
        try {
            // The prepared command is dropped without being called, because the refusal has to
            // come from the preparation alone.
            PrepareCommand(*entry, c.body);
            ADD_FAILURE() << "accepted";
        } catch (const ArgumentError& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(Run("get_configuration")["values"]["bytes"], "11 12 13 14 15 16 17");
}

TEST_F(CommandCatalogueTest, AFailedCallCarriesTheLibrarysDetailInTheOneErrorForm)
{
    // The link was opened by the fixture and its handle is still valid, so the failure comes from
    // the exchange with the stopped simulator and not from the arguments.
    sim_.Stop();
    const json answer = Run("relay", {{"value", 1}});
    EXPECT_EQ(answer["result"], ERR_COMM) << answer.dump();
    EXPECT_EQ(answer["result_name"], "ERR_COMM");
    EXPECT_FALSE(answer["detail"].get<std::string>().empty());
    EXPECT_EQ(answer["error"], "relay: " + answer["detail"].get<std::string>() + " (48, ERR_COMM)");
}

TEST(CommandCatalogue, EveryNameIsFoundAndUnknownNamesAreNot)
{
    for (const CatalogueEntry& entry : CommandCatalogue()) {
        // Comparing addresses proves that the lookup returns the catalogue's own entry. It also
        // catches duplicate names, since one name can lead to only one of two entries.
        EXPECT_EQ(FindCatalogueEntry(entry.name), &entry);
    }
    EXPECT_EQ(FindCatalogueEntry("clear_buffer"), nullptr);
    EXPECT_EQ(FindCatalogueEntry(""), nullptr);
}

TEST(CommandResultNames, ComeFromTheLibrarysText)
{
    EXPECT_EQ(ResultName(RESULT_OK), "RESULT_OK");
    EXPECT_EQ(ResultName(ERR_CRC), "ERR_CRC");
    // A status without a result name of its own, such as 7, gets the general name, while the
    // number stays visible in the error text.
    EXPECT_EQ(ResultName(7), "CONTROLLER_STATUS");
    // With an empty detail the error text falls back to GetResultText; the failed relay call above
    // shows the form with a detail.
    const json answer = OutcomeJson("relay", Outcome{7, "", 0, json::object()});
    EXPECT_EQ(answer["error"],
              "relay: " + std::string(GetResultText(7)) + " (7, CONTROLLER_STATUS)");
}

}  // namespace
}  // namespace talvex::gateway
