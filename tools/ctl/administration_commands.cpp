// info, address, mode, ir, reader, clock, clear-buffer, config.
#include <Talvex.h>

#include <memory>

#include "common/number_text.h"
#include "ctl/clock_text.h"
#include "ctl/commands.h"

namespace talvex::ctl {
namespace {

using tools::NumberText;

void AddIdentityCommands(CLI::App& app, Session& session)
{
    AddCommand(app, session, "info", "Identity: the three information bytes ('G')",
               [](Connection& c, Report& report, std::string&) {
                   unsigned char info[3] = {};
                   unsigned char flags = 0;
                   const int result = GetControllerInfo(c.Address(), &info[0], &info[1], &info[2],
                                                        &flags, c.Handle());
                   if (result == RESULT_OK) {
                       report.Text("link", c.Name());
                       ReportAddressAndFlags(report, c, flags);
                       report.Bytes("info", info);
                   }
                   return result;
               });

    auto params = std::make_shared<std::vector<unsigned>>();
    CLI::App* address = AddCommand(
        app, session, "address",
        "Send the two bytes of an address setting ('K'); the reply shows the address that answers",
        [params](Connection& c, Report& report, std::string&) {
            const int param2 = params->size() > 1 ? static_cast<int>((*params)[1]) : 0;
            unsigned char flags = 0;
            const int result = SetControllerAddr(c.Address(), static_cast<int>((*params)[0]),
                                                 param2, &flags, c.Handle());
            if (result == RESULT_OK) {
                ReportAddressAndFlags(report, c, flags);
            }
            return result;
        });
    address->add_option("params", *params, "PARAM1 [PARAM2], PARAM2 0 when left out")
        ->transform(NumberText(255))
        ->required()
        ->expected(1, 2);

    auto mode = std::make_shared<unsigned>(0);
    CLI::App* modeCommand =
        AddCommand(app, session, "mode", "Switch the operating mode ('M'); shows the mode reported",
                   [mode](Connection& c, Report& report, std::string&) {
                       auto value = static_cast<unsigned char>(*mode);
                       unsigned char flags = 0;
                       const int result = ModeSwitch(c.Address(), &value, &flags, c.Handle());
                       if (result == RESULT_OK) {
                           ReportAddressAndFlags(report, c, flags);
                           report.Number("mode", value);
                       }
                       return result;
                   });
    modeCommand->add_option("MODE", *mode, "Mode byte")->transform(NumberText(255))->required();

    auto direction = std::make_shared<unsigned>(0);
    CLI::App* ir = AddCommand(
        app, session, "ir", "Set the infrared direction ('N'); shows the setting reported",
        [direction](Connection& c, Report& report, std::string&) {
            auto value = static_cast<unsigned char>(*direction);
            unsigned char flags = 0;
            const int result = IRDirectionSetting(c.Address(), &value, &flags, c.Handle());
            if (result == RESULT_OK) {
                ReportAddressAndFlags(report, c, flags);
                report.Number("ir_direction", value);
            }
            return result;
        });
    ir->add_option("DIRECTION", *direction, "Direction byte")
        ->transform(NumberText(255))
        ->required();

    AddCommand(app, session, "reader", "Whether the reader is connected ('Z')",
               [](Connection& c, Report& report, std::string&) {
                   unsigned char connected = 0;
                   unsigned char flags = 0;
                   const int result = GetControllerReaderConnectionStatus(c.Address(), &connected,
                                                                          &flags, c.Handle());
                   if (result == RESULT_OK) {
                       ReportAddressAndFlags(report, c, flags);
                       report.Number("reader_connected", connected);
                   }
                   return result;
               });
}

void ReportClock(Report& report, const ClockBytes& clock)
{
    report.Bytes("clock_bytes", clock);
    if (const std::optional<std::string> text = FormatClock(clock)) {
        report.Text("clock", *text);
    }
}

void AddClockCommands(CLI::App& app, Session& session)
{
    CLI::App* clock = app.add_subcommand("clock", "Read or set the controller's clock ('@')");
    clock->require_subcommand(1);
    AddCommand(*clock, session, "get", "Read the clock",
               [](Connection& c, Report& report, std::string&) {
                   unsigned char buffer[TALVEX_CLOCK_DATA_SIZE] = {};
                   unsigned char flags = 0;
                   const int result = GetClock(c.Address(), buffer, &flags, c.Handle());
                   if (result == RESULT_OK) {
                       ReportAddressAndFlags(report, c, flags);
                       ClockBytes bytes{};
                       std::copy_n(buffer, bytes.size(), bytes.begin());
                       ReportClock(report, bytes);
                   }
                   return result;
               });

    struct ClockSetting {
        std::vector<std::string> time;  // one word, or the date and the time as two
        std::vector<unsigned> raw;
        ClockBytes bytes{};
    };
    auto setting = std::make_shared<ClockSetting>();
    CLI::App* set = AddCommand(
        *clock, session, "set", "Set the clock; the local time now when TIME is left out",
        [setting](Connection& c, Report& report, std::string&) {
            unsigned char flags = 0;
            const int result = SetClock(c.Address(), setting->bytes.data(), &flags, c.Handle());
            if (result == RESULT_OK) {
                ReportAddressAndFlags(report, c, flags);
                ReportClock(report, setting->bytes);
            }
            return result;
        });
    set->add_option("TIME", setting->time,
                    "YYYY-MM-DD HH:MM:SS, quoted or as two words (years 2000 to 2255)")
        ->expected(1, 2);
    set->add_option("--raw", setting->raw, "The six clock bytes as they are sent")
        ->transform(NumberText(255))
        ->expected(6)
        ->excludes("TIME");
    set->parse_complete_callback([setting] {
        if (!setting->raw.empty()) {
            std::copy_n(setting->raw.begin(), std::min(setting->raw.size(), setting->bytes.size()),
                        setting->bytes.begin());
            return;
        }
        if (setting->time.empty()) {
            setting->bytes = LocalClockNow();
            return;
        }
        std::string text = setting->time[0];
        if (setting->time.size() > 1) {
            text += " " + setting->time[1];
        }
        const std::optional<ClockBytes> parsed = ParseClock(text);
        if (!parsed) {
            throw CLI::ValidationError("TIME", "expected YYYY-MM-DD HH:MM:SS, got " + text);
        }
        setting->bytes = *parsed;
    });
}

void AddBufferAndConfigCommands(CLI::App& app, Session& session)
{
    AddCommand(app, session, "clear-buffer", "Clear the controller's buffer ('D')",
               [](Connection& c, Report& report, std::string&) {
                   unsigned char flags = 0;
                   const int result = ClearControllerBuffer(c.Address(), &flags, c.Handle());
                   if (result == RESULT_OK) {
                       ReportAddressAndFlags(report, c, flags);
                   }
                   return result;
               });

    CLI::App* config = app.add_subcommand("config", "The seven configuration bytes");
    config->require_subcommand(1);
    AddCommand(*config, session, "get", "Read them ('R')",
               [](Connection& c, Report& report, std::string&) {
                   unsigned char bytes[7] = {};
                   unsigned char flags = 0;
                   const int result =
                       GetControllerConfig(c.Address(), &bytes[0], &bytes[1], &bytes[2], &bytes[3],
                                           &bytes[4], &bytes[5], &bytes[6], &flags, c.Handle());
                   if (result == RESULT_OK) {
                       ReportAddressAndFlags(report, c, flags);
                       report.Bytes("config", bytes);
                   }
                   return result;
               });
    auto values = std::make_shared<std::vector<unsigned>>();
    CLI::App* set =
        AddCommand(*config, session, "set", "Write them ('F')",
                   [values](Connection& c, Report& report, std::string&) {
                       const std::vector<unsigned>& v = *values;
                       unsigned char flags = 0;
                       const int result = ConfigureController(
                           c.Address(), static_cast<int>(v[0]), static_cast<int>(v[1]),
                           static_cast<int>(v[2]), static_cast<int>(v[3]), static_cast<int>(v[4]),
                           static_cast<int>(v[5]), static_cast<int>(v[6]), &flags, c.Handle());
                       if (result == RESULT_OK) {
                           ReportAddressAndFlags(report, c, flags);
                           report.Bytes("config", ToBytes(v));
                       }
                       return result;
                   });
    AddBytes(*set, "BYTES", *values, 7, "Configuration bytes 1 to 7");
}

}  // namespace

void AddAdministrationCommands(CLI::App& app, Session& session)
{
    AddIdentityCommands(app, session);
    AddClockCommands(app, session);
    AddBufferAndConfigCommands(app, session);
}

}  // namespace talvex::ctl
