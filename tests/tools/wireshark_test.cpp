// The capture of talvex-spy --pcap read by tshark with the dissector of
// the repo: every reply the spy decodes, tshark decodes alike. And the
// dissector's command table is the tools' own.
#include <Talvex.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "common/command_table.h"
#include "library_link.h"
#include "scratch_directory.h"
#include "sim_process.h"
#include "spy_process.h"

namespace talvex::tools {
namespace {

using nlohmann::json;

// tshark on the PATH; empty when it is not installed.
std::string FindTshark()
{
    // Looks in the PATH entries in order and returns the first match, as a shell would. Without a
    // PATH only /usr/bin is searched.
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(dir) / "tshark";
        if (std::filesystem::exists(candidate)) {
            return candidate.string();
        }
    }
    return {};
}

// Hex as the spy writes it, from tshark's "0a 0b" or "0a0b".
std::string SpyHex(const std::string& text)
{
    // Collects the hex digits in upper case and skips everything else, then sets a space between
    // pairs, so "0a 0b" and "0a0b" both become "0A 0B". A digit left without a partner is dropped.
    // The casts matter because the character functions are undefined for negative values.
    std::string digits;
    for (const char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c)) != 0) {
            digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    std::string hex;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        if (!hex.empty()) {
            hex.push_back(' ');
        }
        hex.append(digits, i, 2);
    }
    return hex;
}

// Empty cells in the middle are kept, but a separator at the very end opens no further cell: "a",
// tab, tab gives "a" and one empty cell.
std::vector<std::string> Split(const std::string& line, char separator)
{
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, separator);) {
        cells.push_back(cell);
    }
    return cells;
}

// The library talks to the simulator through the spy, which writes the capture while it reports
// each frame as JSON. Then tshark reads the capture, and its rows are compared with the spy's
// replies one by one.
TEST(Wireshark, DecodesTheRepliesOfACaptureAsTheSpyDoes)
{
    const std::string tshark = FindTshark();
    if (tshark.empty()) {
        GTEST_SKIP() << "tshark is not installed";
    }
    const ScratchDirectory scratch;
    const std::string capture = (scratch.Path() / "talvex.pcap").string();
    SimProcess sim({"--tcp", "127.0.0.1:0", "--interval", "0", "--info", "0x0A,0x0B,0x0C"});
    const SimStation& controller = sim.First("tcp");
    SpyProcess spy({"--pcap", capture, "--listen", "127.0.0.1:0", "--to",
                    controller.host + ":" + std::to_string(controller.port)});
    {
        // The link lives in its own block because its end closes the connection, which gives the
        // "host closed" event that the read further down waits for.
        LibraryLink link(spy.Station());
        ASSERT_EQ(link.Result(), RESULT_OK);
        // Just a place for the results: the values aren't checked here, as the calls serve to put
        // one reply of each kind into the capture.
        unsigned char b[8] = {};
        unsigned char flags = 0;
        StatRecord stats[3] = {};
        EXPECT_EQ(GetControllerInfo(link.Address(), &b[0], &b[1], &b[2], &flags, link.Handle()),
                  RESULT_OK);
        EXPECT_EQ(GetControllerConfig(link.Address(), &b[0], &b[1], &b[2], &b[3], &b[4], &b[5],
                                      &b[6], &flags, link.Handle()),
                  RESULT_OK);
        EXPECT_EQ(
            StatisticalMsg(link.Address(), &stats[0], &stats[1], &stats[2], &flags, link.Handle()),
            RESULT_OK);
        EXPECT_EQ(GetClock(link.Address(), &b[0], &flags, link.Handle()), RESULT_OK);
        EXPECT_EQ(GetControllerReaderConnectionStatus(link.Address(), &b[0], &flags, link.Handle()),
                  RESULT_OK);
    }
    std::vector<json> replies;
    // Keeps whole frames sent to the host. The defaults let lines without these members, such as
    // connection events, pass through the filter without an exception.
    for (const json& line : spy.ReadUntil(EventNamed("host closed"))) {
        if (line.value("direction", "") == "to_host" && line.value("frame", false)) {
            replies.push_back(line);
        }
    }
    // The spy is stopped before tshark opens the capture, so nothing is being added to the file
    // while it is read.
    EXPECT_EQ(spy.Stop(), 0);
    // The five calls account for five replies, so at least one more has to come from opening the
    // link.
    ASSERT_GE(replies.size(), 6U);

    const std::string script = std::string("lua_script:") + TALVEX_DISSECTOR_PATH;
    // The filter keeps the direction that matches the spy's to_host lines. The order of the -e
    // options fixes the columns: row[0] is the name, row[1] the CRC flag, and row[8] the summary
    // column. Only the first occurrence of a field is printed, so one field fills one cell.
    ChildProcess reader(tshark, {"-X", script,
                                 "-r", capture,
                                 "-Y", "talvex.direction == 1",
                                 "-T", "fields",
                                 "-E", "separator=/t",
                                 "-E", "occurrence=f",
                                 "-e", "talvex.name",
                                 "-e", "talvex.crc_ok",
                                 "-e", "talvex.info",
                                 "-e", "talvex.config",
                                 "-e", "talvex.stat1.value16",
                                 "-e", "talvex.stat2.value8",
                                 "-e", "talvex.clock",
                                 "-e", "talvex.reader",
                                 "-e", "_ws.col.Info"});
    const std::string out = reader.ReadRest(std::chrono::seconds(30));
    EXPECT_EQ(reader.Wait(std::chrono::seconds(30)), 0) << reader.Stderr();
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // The added tab keeps an empty last column, which Split would otherwise drop.
        rows.push_back(Split(line + "\t", '\t'));
    }
    // Rows and replies are paired by position, so their counts have to agree before any row is
    // compared.
    ASSERT_EQ(rows.size(), replies.size()) << out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const json& spyReply = replies[i];
        const std::vector<std::string>& row = rows[i];
        SCOPED_TRACE(spyReply.dump() + "\n" + out);
        ASSERT_GE(row.size(), 9U);
        EXPECT_EQ(row[0], spyReply["name"]);
        // Accepts both spellings of a true value, since tshark prints it as 1 or as True depending
        // on its version.
        EXPECT_EQ(row[1] == "1" || row[1] == "True", spyReply["crc_ok"].get<bool>());
        const json& fields = spyReply["fields"];
        // A reply has only the fields of its own command, so each block applies to some rows and
        // the other columns stay unchecked there.
        if (fields.contains("info")) {
            EXPECT_EQ(SpyHex(row[2]), fields["info"]);
            // Compares with the bytes given to the simulator, so the spy and the dissector can't
            // pass by agreeing on a wrong value.
            EXPECT_EQ(SpyHex(row[2]), "0A 0B 0C");
        }
        if (fields.contains("config")) {
            EXPECT_EQ(SpyHex(row[3]), fields["config"]);
        }
        if (fields.contains("stat1")) {
            EXPECT_EQ(row[4], std::to_string(fields["stat1"]["value16"].get<int>()));
            EXPECT_EQ(row[5], std::to_string(fields["stat2"]["value8"].get<int>()));
            // The summary line gives the records as the spy's text does.
            const std::string stat1 =
                "stat1 value16=" + std::to_string(fields["stat1"]["value16"].get<int>()) +
                " value8=" + std::to_string(fields["stat1"]["value8"].get<int>());
            EXPECT_NE(row[8].find("reply to statistics | " + stat1), std::string::npos) << row[8];
        }
        if (fields.contains("clock")) {
            // Compared without SpyHex, so the dissector has to write the clock exactly as the spy
            // does; the same goes for the reader below.
            EXPECT_EQ(row[6], fields["clock"]);
        }
        if (fields.contains("reader")) {
            EXPECT_EQ(row[7], fields["reader"]);
        }
    }
}

TEST(Wireshark, DissectorKnowsEveryCommandByTheToolsName)
{
    std::ifstream file(TALVEX_DISSECTOR_PATH);
    ASSERT_TRUE(file) << TALVEX_DISSECTOR_PATH;
    // Matches table lines such as [0x47] = {"identity", and captures the code and the name. The
    // raw string needs its own delimiter because the pattern contains a bracket followed by a
    // quote, which would end a plain one.
    const std::regex entry(R"re(^\s*\[0x([0-9A-F]{2})\] = \{"([^"]+)",)re");
    int listed = 0;
    for (std::string line; std::getline(file, line);) {
        std::smatch match;
        if (std::regex_search(line, match, entry)) {
            const auto command = static_cast<std::uint8_t>(std::stoul(match[1], nullptr, 16));
            const CommandShape* shape = FindCommand(command);
            // Fatal, because the next check reads through the pointer.
            ASSERT_NE(shape, nullptr) << line;
            EXPECT_EQ(match[2].str(), shape->name);
            ++listed;
        }
    }
    int known = 0;
    // The counter is wider than a byte on purpose: a std::uint8_t would wrap from 255 to 0 and the
    // loop would not end.
    for (unsigned command = 0; command < 256; ++command) {
        known += FindCommand(static_cast<std::uint8_t>(command)) != nullptr ? 1 : 0;
    }
    // The loop above shows that each listed command is known to the tools. The equal counts cover
    // the other way round: a command missing from the dissector leaves listed below known.
    EXPECT_EQ(listed, known);
}

}  // namespace
}  // namespace talvex::tools
