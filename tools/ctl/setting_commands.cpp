// read-params, work-params, eas-style, alarm-rules, doc, read-count, voice.
#include <Talvex.h>

#include <algorithm>
#include <array>
#include <memory>

#include "common/number_text.h"
#include "ctl/byte_files.h"
#include "ctl/commands.h"

namespace talvex::ctl {
namespace {

using tools::NumberText;

// The alarm rules file: the parameter byte, then the two records.
constexpr std::size_t kRulesFileSize = 1 + 2 * TALVEX_ALARM_RULE_SIZE;

std::size_t BitBytes(unsigned bitLength)
{
    return (bitLength + 7) / 8;
}

int Int(unsigned value)
{
    return static_cast<int>(value);
}

void AddReadParameterCommands(CLI::App& app, Session& session)
{
    CLI::App* params = app.add_subcommand("read-params", "The reader's read parameters");
    params->require_subcommand(1);
    AddCommand(*params, session, "get", "Read them ('i')",
               [](Connection& c, Report& report, std::string&) {
                   unsigned char values[5] = {};
                   unsigned char pair[2] = {};
                   unsigned char bitLength = 0;
                   unsigned char bits[TALVEX_BIT_DATA_SIZE] = {};
                   unsigned char flags = 0;
                   const int result =
                       GetReadParameter(c.Address(), &values[0], &values[1], &values[2], &values[3],
                                        &values[4], pair, &bitLength, bits, &flags, c.Handle());
                   if (result == RESULT_OK) {
                       ReportAddressAndFlags(report, c, flags);
                       report.Bytes("params", values);
                       report.Bytes("pair", pair);
                       report.Number("bit_length", bitLength);
                       report.Bytes("bits", std::span(bits, BitBytes(bitLength)));
                   }
                   return result;
               });
    auto values = std::make_shared<std::vector<unsigned>>();
    CLI::App* set = AddCommand(*params, session, "set", "Write them ('q')",
                               [values](Connection& c, Report& report, std::string&) {
                                   std::vector<std::uint8_t> v = ToBytes(*values);
                                   unsigned char flags = 0;
                                   const int result = SetReadParameter(
                                       c.Address(), v[0], v[1], v[2], v[3], v[4], &v[5], v[7],
                                       v.data() + 8, &flags, c.Handle());
                                   if (result == RESULT_OK) {
                                       ReportAddressAndFlags(report, c, flags);
                                   }
                                   return result;
                               });
    AddBytes(*set, "BYTES", *values, -8,
             "P1 P2 P3 P4 P5 PAIR0 PAIR1 BITLEN, then ceil(BITLEN / 8) bit bytes");
    set->parse_complete_callback([values] {
        const unsigned bitLength = (*values)[7];
        if (values->size() - 8 != BitBytes(bitLength)) {
            throw CLI::ValidationError("BYTES",
                                       "a bit length of " + std::to_string(bitLength) + " takes " +
                                           std::to_string(BitBytes(bitLength)) + " bit bytes");
        }
    });
}

void AddWorkAndStyleCommands(CLI::App& app, Session& session)
{
    CLI::App* work = app.add_subcommand("work-params", "The four work parameters");
    work->require_subcommand(1);
    AddCommand(*work, session, "get", "Read them ('k')",
               [](Connection& c, Report& report, std::string&) {
                   unsigned char values[4] = {};
                   unsigned char flags = 0;
                   const int result = GetWorkParameter(c.Address(), &values[0], &values[1],
                                                       &values[2], &values[3], &flags, c.Handle());
                   if (result == RESULT_OK) {
                       ReportAddressAndFlags(report, c, flags);
                       report.Bytes("work_params", values);
                   }
                   return result;
               });
    auto workValues = std::make_shared<std::vector<unsigned>>();
    CLI::App* setWork = AddCommand(*work, session, "set", "Write them ('j')",
                                   [workValues](Connection& c, Report& report, std::string&) {
                                       const std::vector<unsigned>& v = *workValues;
                                       unsigned char flags = 0;
                                       const int result = SetWorkParameter(
                                           c.Address(), Int(v[0]), Int(v[1]), Int(v[2]), Int(v[3]),
                                           &flags, c.Handle());
                                       if (result == RESULT_OK) {
                                           ReportAddressAndFlags(report, c, flags);
                                       }
                                       return result;
                                   });
    AddBytes(*setWork, "BYTES", *workValues, 4, "Work parameters 1 to 4");

    CLI::App* style = app.add_subcommand("eas-style", "The two-byte EAS work style");
    style->require_subcommand(1);
    AddCommand(*style, session, "get", "Read it ('g')",
               [](Connection& c, Report& report, std::string&) {
                   unsigned char bytes[2] = {};
                   unsigned char flags = 0;
                   const int result = GetEASWorkStyle(c.Address(), bytes, &flags, c.Handle());
                   if (result == RESULT_OK) {
                       ReportAddressAndFlags(report, c, flags);
                       report.Bytes("eas_style", bytes);
                   }
                   return result;
               });
    auto styleValues = std::make_shared<std::vector<unsigned>>();
    CLI::App* setStyle = AddCommand(*style, session, "set", "Write it ('s')",
                                    [styleValues](Connection& c, Report& report, std::string&) {
                                        std::vector<std::uint8_t> bytes = ToBytes(*styleValues);
                                        unsigned char flags = 0;
                                        const int result = SetEASWorkStyle(
                                            c.Address(), bytes.data(), &flags, c.Handle());
                                        if (result == RESULT_OK) {
                                            ReportAddressAndFlags(report, c, flags);
                                        }
                                        return result;
                                    });
    AddBytes(*setStyle, "BYTES", *styleValues, 2, "The two work style bytes");
}

void AddAlarmRuleCommands(CLI::App& app, Session& session)
{
    CLI::App* rules =
        app.add_subcommand("alarm-rules",
                           "The EAS alarm rules; files hold the parameter byte and the two "
                           "62-byte records, 125 bytes");
    rules->require_subcommand(1);
    auto output = std::make_shared<std::string>();
    CLI::App* get = AddCommand(
        *rules, session, "get", "Read them ('r'); into FILE when given",
        [output](Connection& c, Report& report, std::string&) {
            unsigned char rulesFile[kRulesFileSize] = {};
            unsigned char flags = 0;
            const int result =
                GetEASAlarmRules(c.Address(), &rulesFile[0], rulesFile + 1,
                                 rulesFile + 1 + TALVEX_ALARM_RULE_SIZE, &flags, c.Handle());
            if (result != RESULT_OK) {
                return result;
            }
            ReportAddressAndFlags(report, c, flags);
            report.Number("param", rulesFile[0]);
            const std::span<const std::uint8_t> records(rulesFile + 1, kRulesFileSize - 1);
            if (output->empty()) {
                report.Bytes("rule1", records.first(TALVEX_ALARM_RULE_SIZE));
                report.Bytes("rule2", records.last(TALVEX_ALARM_RULE_SIZE));
                return result;
            }
            if (!WriteBytes(*output, rulesFile)) {
                throw CLI::ValidationError("FILE", "cannot write " + *output);
            }
            if (IsStandardStream(*output)) {
                report.Withhold();
            } else {
                report.Text("file", *output);
            }
            return result;
        });
    get->add_option("FILE", *output, "File to write the 125 bytes to, - for stdout");

    struct RulesFile {
        std::string path;
        std::vector<unsigned char> bytes;
    };
    auto input = std::make_shared<RulesFile>();
    CLI::App* set = AddCommand(*rules, session, "set", "Write them ('f') from FILE",
                               [input](Connection& c, Report& report, std::string&) {
                                   std::vector<unsigned char>& bytes = input->bytes;
                                   unsigned char flags = 0;
                                   const int result =
                                       SetEASAlarmRules(c.Address(), bytes[0], bytes.data() + 1,
                                                        bytes.data() + 1 + TALVEX_ALARM_RULE_SIZE,
                                                        &flags, c.Handle());
                                   if (result == RESULT_OK) {
                                       ReportAddressAndFlags(report, c, flags);
                                   }
                                   return result;
                               });
    set->add_option("FILE", input->path, "File with the 125 bytes, - for stdin")->required();
    set->parse_complete_callback([input] {
        input->bytes = ReadBytes(input->path);
        if (input->bytes.size() != kRulesFileSize) {
            throw CLI::ValidationError("FILE", input->path + " does not hold exactly " +
                                                   std::to_string(kRulesFileSize) + " bytes");
        }
    });
}

void AddPromptCommands(CLI::App& app, Session& session)
{
    struct Document {
        unsigned number = 0;
        std::string text;
    };
    auto document = std::make_shared<Document>();
    CLI::App* doc =
        AddCommand(app, session, "doc", "Send a document number and its text ('d')",
                   [document](Connection& c, Report& report, std::string&) {
                       auto number = static_cast<unsigned short>(document->number);
                       // A real buffer even for an empty text: the library refuses NULL.
                       std::array<unsigned char, TALVEX_MAX_DOC_LEN> text{};
                       std::copy(document->text.begin(), document->text.end(), text.begin());
                       unsigned char flags = 0;
                       const int result = SetDocAndNum(c.Address(), &number,
                                                       static_cast<int>(document->text.size()),
                                                       text.data(), &flags, c.Handle());
                       if (result == RESULT_OK) {
                           ReportAddressAndFlags(report, c, flags);
                       }
                       return result;
                   });
    doc->add_option("NUMBER", document->number, "Document number")
        ->transform(NumberText(65535))
        ->required();
    doc->add_option("TEXT", document->text, "Document text")
        ->required()
        ->check(CLI::Validator(
            [](const std::string& text) {
                return text.size() <= TALVEX_MAX_DOC_LEN
                           ? std::string()
                           : "at most " + std::to_string(TALVEX_MAX_DOC_LEN) + " bytes";
            },
            ""));

    auto count = std::make_shared<unsigned>(0);
    CLI::App* readCount = AddCommand(app, session, "read-count", "Send the read count ('n')",
                                     [count](Connection& c, Report& report, std::string&) {
                                         auto number = static_cast<unsigned short>(*count);
                                         unsigned char flags = 0;
                                         const int result =
                                             SetReadedNum(c.Address(), &number, &flags, c.Handle());
                                         if (result == RESULT_OK) {
                                             ReportAddressAndFlags(report, c, flags);
                                         }
                                         return result;
                                     });
    readCount->add_option("COUNT", *count, "0 to 65535")->transform(NumberText(65535))->required();

    auto prompt = std::make_shared<unsigned>(0);
    CLI::App* voice = AddCommand(app, session, "voice", "Play a voice prompt ('W')",
                                 [prompt](Connection& c, Report& report, std::string&) {
                                     unsigned char flags = 0;
                                     const int result = SetVoiceNotify(c.Address(), Int(*prompt),
                                                                       &flags, c.Handle());
                                     if (result == RESULT_OK) {
                                         ReportAddressAndFlags(report, c, flags);
                                     }
                                     return result;
                                 });
    voice->add_option("PROMPT", *prompt, "Voice prompt byte")
        ->transform(NumberText(255))
        ->required();
}

}  // namespace

void AddSettingCommands(CLI::App& app, Session& session)
{
    AddReadParameterCommands(app, session);
    AddWorkAndStyleCommands(app, session);
    AddAlarmRuleCommands(app, session);
    AddPromptCommands(app, session);
}

}  // namespace talvex::ctl
