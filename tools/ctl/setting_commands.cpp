// read-params, work-params, eas-style, alarm-rules, doc, read-count, voice.
#include <Talvex.h>

#include <algorithm>
#include <array>

#include "ctl/byte_files.h"
#include "ctl/commands.h"

namespace talvex::ctl {
namespace {

// The alarm rules file: the parameter byte, then the two records.
constexpr std::size_t kRulesFileSize = 1 + 2 * TALVEX_ALARM_RULE_SIZE;

// Rounds up to whole bytes: 0 bits take 0 bytes, 1 and 8 take 1, 9 take 2, and 255 take 32.
std::size_t BitBytes(unsigned long bitLength)
{
    return (bitLength + 7) / 8;
}

// The five parameters, the pair and the bits come back through separate pointers but are reported
// in the order that read-params set expects them, with the bit length before the bits.
int ReadReadParameters(Call& call)
{
    unsigned char values[5] = {};
    unsigned char pair[2] = {};
    unsigned char bitLength = 0;
    unsigned char bits[TALVEX_BIT_DATA_SIZE] = {};
    unsigned char flags = 0;
    const int result =
        GetReadParameter(call.Address(), &values[0], &values[1], &values[2], &values[3], &values[4],
                         pair, &bitLength, bits, &flags, call.Handle());
    if (result == RESULT_OK) {
        ReportAddressAndFlags(call, flags);
        call.report.Bytes("params", values);
        call.report.Bytes("pair", pair);
        call.report.Number("bit_length", bitLength);
        // Shows just the bytes the bit length covers, not the whole buffer: 12 bits give 2 bytes.
        // The length is a single byte, so at most 32 bytes are taken from the buffer.
        call.report.Bytes("bits", std::span(bits, BitBytes(bitLength)));
    }
    return result;
}

// Ties the number of bytes typed to the bit length among them. With BITLEN 12 two bit bytes must
// follow, ten values in all; with BITLEN 0 exactly eight are accepted.
void CheckReadParameters(Arguments& arguments)
{
    const std::vector<unsigned long>& values = arguments.Numbers("BYTES");
    // Index 7 and the subtraction below need at least eight values, which the row's count of -8
    // has to guarantee; with fewer, the unsigned difference would wrap.
    const unsigned long bitLength = values[7];
    if (values.size() - 8 != BitBytes(bitLength)) {
        throw CLI::ValidationError("BYTES", "a bit length of " + std::to_string(bitLength) +
                                                " takes " + std::to_string(BitBytes(bitLength)) +
                                                " bit bytes, got " +
                                                std::to_string(values.size() - 8));
    }
}

int WriteReadParameters(Call& call)
{
    std::vector<std::uint8_t> v = call.arguments.Bytes("BYTES");
    unsigned char flags = 0;
    // The bytes are laid out as five parameters (0 to 4), the pair (5 and 6), the bit length (7)
    // and the bits from 8 on. The library gets the bit length but no byte count, so
    // CheckReadParameters must have matched the two before this runs.
    const int result = SetReadParameter(call.Address(), v[0], v[1], v[2], v[3], v[4], &v[5], v[7],
                                        v.data() + 8, &flags, call.Handle());
    return Acknowledged(call, result, flags);
}

int ReadWorkParameters(Call& call)
{
    unsigned char values[4] = {};
    unsigned char flags = 0;
    // Four separate outputs are pointed into one array, so that they can be reported as a single
    // byte field in the order work-params set takes them.
    const int result = GetWorkParameter(call.Address(), &values[0], &values[1], &values[2],
                                        &values[3], &flags, call.Handle());
    if (result == RESULT_OK) {
        ReportAddressAndFlags(call, flags);
        call.report.Bytes("work_params", values);
    }
    return result;
}

int WriteWorkParameters(Call& call)
{
    const Arguments& a = call.arguments;
    unsigned char flags = 0;
    const int result =
        SetWorkParameter(call.Address(), a.Int("BYTES", 0), a.Int("BYTES", 1), a.Int("BYTES", 2),
                         a.Int("BYTES", 3), &flags, call.Handle());
    return Acknowledged(call, result, flags);
}

int ReadEasStyle(Call& call)
{
    unsigned char bytes[2] = {};
    unsigned char flags = 0;
    const int result = GetEASWorkStyle(call.Address(), bytes, &flags, call.Handle());
    if (result == RESULT_OK) {
        ReportAddressAndFlags(call, flags);
        call.report.Bytes("eas_style", bytes);
    }
    return result;
}

int WriteEasStyle(Call& call)
{
    // The call below gets a bare pointer without a length, so it depends on the row's demand for
    // two bytes.
    std::vector<std::uint8_t> bytes = call.arguments.Bytes("BYTES");
    unsigned char flags = 0;
    return Acknowledged(call, SetEASWorkStyle(call.Address(), bytes.data(), &flags, call.Handle()),
                        flags);
}

// Builds the image of a rules file in memory, whether or not a file is wanted: the parameter in
// byte 0, the first record in bytes 1 to 62, the second in 63 to 124. WriteAlarmRules splits its
// bytes at the same places, so a file saved here can be sent back unchanged.
int ReadAlarmRules(Call& call)
{
    unsigned char rulesFile[kRulesFileSize] = {};
    unsigned char flags = 0;
    const int result =
        GetEASAlarmRules(call.Address(), &rulesFile[0], rulesFile + 1,
                         rulesFile + 1 + TALVEX_ALARM_RULE_SIZE, &flags, call.Handle());
    // Returning here leaves FILE untouched when the read fails, so an earlier copy is not
    // overwritten.
    if (result != RESULT_OK) {
        return result;
    }
    ReportAddressAndFlags(call, flags);
    call.report.Number("param", rulesFile[0]);
    const std::string path = call.arguments.Text("FILE");
    // Leaves out the parameter byte, which has a field of its own, so that first and last below
    // are exactly the two records.
    const std::span<const std::uint8_t> records(rulesFile + 1, kRulesFileSize - 1);
    if (path.empty()) {
        call.report.Bytes("rule1", records.first(TALVEX_ALARM_RULE_SIZE));
        call.report.Bytes("rule2", records.last(TALVEX_ALARM_RULE_SIZE));
        return result;
    }
    WriteBytes(path, rulesFile);
    // When the bytes themselves go to stdout, report text after them would spoil the data for
    // whatever reads it, so the block is withheld. For a named file the report stays and tells the
    // path.
    if (IsStandardStream(path)) {
        call.report.Withhold();
    } else {
        call.report.Text("file", path);
    }
    return result;
}

// Reads the file while the arguments are checked and keeps its contents under "rules", a name that
// is no argument of the row. WriteAlarmRules takes them from there, so the input is read once;
// with - it is stdin, which could not be read a second time.
void CheckAlarmRulesFile(Arguments& arguments)
{
    const std::string path = arguments.Text("FILE");
    std::vector<unsigned char> bytes;
    try {
        bytes = ReadBytes(path, kRulesFileSize);
    } catch (const FileError& error) {
        // Turned into a ValidationError, so that an unreadable file is reported like any other bad
        // argument.
        throw CLI::ValidationError("FILE", error.what());
    }
    // Short and long files are both refused: one of 124 bytes gets "holds 124 bytes; alarm rules
    // take exactly 125". Reading is limited to the expected size, so for a longer file the message
    // says "more than" instead of a length.
    if (bytes.size() != kRulesFileSize) {
        throw CLI::ValidationError(
            "FILE",
            path + " holds " +
                (bytes.size() > kRulesFileSize ? "more than " + std::to_string(kRulesFileSize)
                                               : std::to_string(bytes.size())) +
                " bytes; alarm rules take exactly " + std::to_string(kRulesFileSize));
    }
    arguments.Numbers("rules") = {bytes.begin(), bytes.end()};
}

int WriteAlarmRules(Call& call)
{
    // Relies on CheckAlarmRulesFile having stored exactly kRulesFileSize bytes; the offsets below
    // are not tested again.
    std::vector<std::uint8_t> bytes = call.arguments.Bytes("rules");
    unsigned char flags = 0;
    const int result =
        SetEASAlarmRules(call.Address(), bytes[0], bytes.data() + 1,
                         bytes.data() + 1 + TALVEX_ALARM_RULE_SIZE, &flags, call.Handle());
    return Acknowledged(call, result, flags);
}

void CheckDocument(Arguments& arguments)
{
    // Counts bytes, not characters: a letter such as é takes two in UTF-8. This limit is also what
    // keeps the copy in SendDocument within its fixed buffer. An empty text passes.
    const std::size_t length = arguments.Text("TEXT").size();
    if (length > TALVEX_MAX_DOC_LEN) {
        throw CLI::ValidationError("TEXT", "a document takes at most " +
                                               std::to_string(TALVEX_MAX_DOC_LEN) + " bytes, got " +
                                               std::to_string(length));
    }
}

int SendDocument(Call& call)
{
    // The row limits the number to 65535, so the cast to unsigned short loses nothing. A local
    // variable is needed because the library takes its address.
    auto number = static_cast<unsigned short>(call.arguments.Number("NUMBER"));
    const std::string text = call.arguments.Text("TEXT");
    // A real buffer even for an empty text: the library refuses NULL.
    std::array<unsigned char, TALVEX_MAX_DOC_LEN> bytes{};
    std::copy(text.begin(), text.end(), bytes.begin());
    unsigned char flags = 0;
    // The length sent is that of the text, so the zeros filling the rest of the buffer are not
    // counted as part of the document.
    const int result = SetDocAndNum(call.Address(), &number, static_cast<int>(text.size()),
                                    bytes.data(), &flags, call.Handle());
    return Acknowledged(call, result, flags);
}

int SendReadCount(Call& call)
{
    // Fits for the same reason as the document number: the row stops at 65535.
    auto count = static_cast<unsigned short>(call.arguments.Number("COUNT"));
    unsigned char flags = 0;
    return Acknowledged(call, SetReadedNum(call.Address(), &count, &flags, call.Handle()), flags);
}

int PlayVoicePrompt(Call& call)
{
    unsigned char flags = 0;
    const int result =
        SetVoiceNotify(call.Address(), call.arguments.Int("PROMPT"), &flags, call.Handle());
    return Acknowledged(call, result, flags);
}

}  // namespace

std::span<const Subcommand> SettingCommands()
{
    using Kind = Argument::Kind;
    // The last two numbers of a FILE or TEXT entry are the fewest and the most words it takes. For
    // alarm-rules get they are 0 and 1, and without FILE the rules are printed; alarm-rules set
    // and doc require theirs. A check function stands behind the handler whose indexing or copying
    // depends on it, so the two must stay together in the row.
    static const Subcommand kRows[] = {
        {"read-params get", "Read them ('i')", {}, ReadReadParameters, nullptr, true},
        {"read-params set",
         "Write them ('q')",
         {Bytes("BYTES", -8, "P1 P2 P3 P4 P5 PAIR0 PAIR1 BITLEN, then ceil(BITLEN / 8) bit bytes")},
         WriteReadParameters,
         CheckReadParameters},
        {"work-params get", "Read them ('k')", {}, ReadWorkParameters, nullptr, true},
        {"work-params set",
         "Write them ('j')",
         {Bytes("BYTES", 4, "Work parameters 1 to 4")},
         WriteWorkParameters},
        {"eas-style get", "Read it ('g')", {}, ReadEasStyle, nullptr, true},
        {"eas-style set",
         "Write it ('s')",
         {Bytes("BYTES", 2, "The two work style bytes")},
         WriteEasStyle},
        {"alarm-rules get",
         "Read them ('r'); into FILE when given",
         {{"FILE", "File to write the 125 bytes to, - for stdout", Kind::kWords, 0, 0, 1}},
         ReadAlarmRules,
         nullptr,
         true},
        {"alarm-rules set",
         "Write them ('f') from FILE",
         {{"FILE", "File with the 125 bytes, - for stdin", Kind::kWords, 0, 1, 1}},
         WriteAlarmRules,
         CheckAlarmRulesFile},
        {"doc",
         "Send a document number and its text ('d')",
         {Value("NUMBER", "Document number", 65535),
          {"TEXT", "Document text", Kind::kWords, 0, 1, 1}},
         SendDocument,
         CheckDocument},
        {"read-count",
         "Send the read count ('n')",
         {Value("COUNT", "0 to 65535", 65535)},
         SendReadCount},
        {"voice",
         "Play a voice prompt ('W')",
         {Value("PROMPT", "Voice prompt byte")},
         PlayVoicePrompt},
    };
    return kRows;
}

}  // namespace talvex::ctl
