// info, address, mode, ir, reader, clock, clear-buffer, config.
#include <Talvex.h>

#include <algorithm>

#include "ctl/clock_text.h"
#include "ctl/commands.h"

namespace talvex::ctl {
namespace {

// The pattern of the commands that read something back: call the library, report the fields only
// on RESULT_OK, and return the result code either way, so a failed call puts no unset bytes in the
// report.
int Info(Call& call)
{
    unsigned char info[3] = {};
    unsigned char flags = 0;
    const int result =
        GetControllerInfo(call.Address(), &info[0], &info[1], &info[2], &flags, call.Handle());
    if (result == RESULT_OK) {
        call.report.Text("link", call.connection.Name());
        ReportAddressAndFlags(call, flags);
        call.report.Bytes("info", info);
    }
    return result;
}

int SetAddress(Call& call)
{
    unsigned char flags = 0;
    // Index 1 is read even when only PARAM1 was given; the 0 the help text promises for PARAM2
    // depends on what Int() returns for a missing number.
    const int result = SetControllerAddr(call.Address(), call.arguments.Int("PARAMS", 0),
                                         call.arguments.Int("PARAMS", 1), &flags, call.Handle());
    return Acknowledged(call, result, flags);
}

// Mode and IR direction send one byte and read back the setting the
// controller reports in its place.
using SettingExchange = int (*)(unsigned char*, unsigned char*, unsigned char*, int);

// One variable carries the byte both ways, so the value reported is the controller's answer and
// may differ from the argument.
int ExchangeSetting(Call& call, SettingExchange exchange, const char* argument, const char* field)
{
    auto value = static_cast<unsigned char>(call.arguments.Number(argument));
    unsigned char flags = 0;
    const int result = exchange(call.Address(), &value, &flags, call.Handle());
    if (result == RESULT_OK) {
        ReportAddressAndFlags(call, flags);
        call.report.Number(field, value);
    }
    return result;
}

int SwitchMode(Call& call)
{
    return ExchangeSetting(call, ModeSwitch, "MODE", "mode");
}

int SetIrDirection(Call& call)
{
    return ExchangeSetting(call, IRDirectionSetting, "DIRECTION", "ir_direction");
}

int ReaderStatus(Call& call)
{
    unsigned char connected = 0;
    unsigned char flags = 0;
    const int result =
        GetControllerReaderConnectionStatus(call.Address(), &connected, &flags, call.Handle());
    if (result == RESULT_OK) {
        ReportAddressAndFlags(call, flags);
        // The byte is reported as the library delivers it, not reduced to yes or no.
        call.report.Number("reader_connected", connected);
    }
    return result;
}

// The raw bytes always go in; the readable form is added only when FormatClock yields one, so a
// reader of the report cannot count on the "clock" entry.
void ReportClock(Report& report, const ClockBytes& clock)
{
    report.Bytes("clock_bytes", clock);
    if (const std::optional<std::string> text = FormatClock(clock)) {
        report.Text("clock", *text);
    }
}

int ReadClock(Call& call)
{
    // The buffer has the library's size, and only as many bytes as ClockBytes holds are taken from
    // its front, so TALVEX_CLOCK_DATA_SIZE must not be smaller than that.
    unsigned char buffer[TALVEX_CLOCK_DATA_SIZE] = {};
    unsigned char flags = 0;
    const int result = GetClock(call.Address(), buffer, &flags, call.Handle());
    if (result == RESULT_OK) {
        ReportAddressAndFlags(call, flags);
        ClockBytes bytes{};
        std::copy_n(buffer, bytes.size(), bytes.begin());
        ReportClock(call.report, bytes);
    }
    return result;
}

// The six bytes to send: --raw as given, TIME as parsed, or the local time now.
void CheckClockSetting(Arguments& arguments)
{
    // Checked first, because --raw would otherwise silently win over TIME.
    if (arguments.Given("--raw") && arguments.Given("TIME")) {
        throw CLI::ValidationError("--raw", "give either TIME or --raw, not both");
    }
    if (arguments.Given("--raw")) {
        const std::size_t count = arguments.Numbers("--raw").size();
        // SetControllerClock would fill a short list up with zeros, so the exact count is demanded
        // here: three bytes fail with "got 3".
        if (count != std::tuple_size_v<ClockBytes>) {
            throw CLI::ValidationError("--raw",
                                       "the clock takes 6 bytes, got " + std::to_string(count));
        }
        // Both ways end in "clock", which is not an argument of the command's row, and
        // SetControllerClock reads only that.
        arguments.Numbers("clock") = arguments.Numbers("--raw");
        return;
    }
    const std::string text = arguments.Text("TIME");
    // The default when TIME is missing. A TIME that does not parse is an error and does not fall
    // back to the present time.
    ClockBytes bytes = LocalClockNow();
    if (!text.empty()) {
        const std::optional<ClockBytes> parsed = ParseClock(text);
        if (!parsed) {
            throw CLI::ValidationError(
                "TIME", "expected YYYY-MM-DD HH:MM:SS with a year from 2000 to 2255, got " + text);
        }
        bytes = *parsed;
    }
    arguments.Numbers("clock") = {bytes.begin(), bytes.end()};
}

int SetControllerClock(Call& call)
{
    ClockBytes bytes{};
    const std::vector<std::uint8_t> given = call.arguments.Bytes("clock");
    // The shorter length bounds the copy, so it overruns neither side; bytes not given stay 0.
    std::copy_n(given.begin(), std::min(given.size(), bytes.size()), bytes.begin());
    unsigned char flags = 0;
    const int result = SetClock(call.Address(), bytes.data(), &flags, call.Handle());
    if (result == RESULT_OK) {
        ReportAddressAndFlags(call, flags);
        // Shows the bytes handed to SetClock; the clock is not read back.
        ReportClock(call.report, bytes);
    }
    return result;
}

int ClearBuffer(Call& call)
{
    unsigned char flags = 0;
    return Acknowledged(call, ClearControllerBuffer(call.Address(), &flags, call.Handle()), flags);
}

int ReadConfig(Call& call)
{
    unsigned char bytes[7] = {};
    unsigned char flags = 0;
    // The library takes a pointer for each of the seven bytes; the array keeps them in order for
    // one report field.
    const int result =
        GetControllerConfig(call.Address(), &bytes[0], &bytes[1], &bytes[2], &bytes[3], &bytes[4],
                            &bytes[5], &bytes[6], &flags, call.Handle());
    if (result == RESULT_OK) {
        ReportAddressAndFlags(call, flags);
        call.report.Bytes("config", bytes);
    }
    return result;
}

int WriteConfig(Call& call)
{
    const Arguments& a = call.arguments;
    unsigned char flags = 0;
    const int result = ConfigureController(
        call.Address(), a.Int("BYTES", 0), a.Int("BYTES", 1), a.Int("BYTES", 2), a.Int("BYTES", 3),
        a.Int("BYTES", 4), a.Int("BYTES", 5), a.Int("BYTES", 6), &flags, call.Handle());
    if (result == RESULT_OK) {
        ReportAddressAndFlags(call, flags);
        // These are the bytes from the command line, shown once the call has succeeded; `config
        // get` asks the controller for its own.
        call.report.Bytes("config", a.Bytes("BYTES"));
    }
    return result;
}

}  // namespace

std::span<const Subcommand> AdministrationCommands()
{
    using Kind = Argument::Kind;
    // Static because the returned span only refers to the rows, which must outlive the call. A row
    // gives name, help, arguments, the function to run and an optional check; nullptr stands for
    // no check where a further member follows. The check of `clock set` has to run before its
    // function, since it fills the "clock" entry that the function sends.
    static const Subcommand kRows[] = {
        {"info", "Identity: the three information bytes ('G')", {}, Info, nullptr, true},
        {"address",
         "Send the two bytes of an address setting ('K'); the reply shows the address that "
         "answers",
         {{"PARAMS", "PARAM1 [PARAM2], PARAM2 0 when left out", Kind::kNumbers, 255, 1, 2}},
         SetAddress},
        {"mode",
         "Switch the operating mode ('M'); shows the mode reported",
         {Value("MODE", "Mode byte")},
         SwitchMode},
        {"ir",
         "Set the infrared direction ('N'); shows the setting reported",
         {Value("DIRECTION", "Direction byte")},
         SetIrDirection},
        {"reader", "Whether the reader is connected ('Z')", {}, ReaderStatus, nullptr, true},
        {"clock get", "Read the clock", {}, ReadClock, nullptr, true},
        {"clock set",
         "Set the clock; the local time now when TIME is left out",
         {{"TIME", "YYYY-MM-DD HH:MM:SS, quoted or as two words (years 2000 to 2255)", Kind::kWords,
           0, 0, 2},
          {"--raw", "The six clock bytes as they are sent", Kind::kNumbers, 255, 0, 6}},
         SetControllerClock,
         CheckClockSetting},
        {"clear-buffer", "Clear the controller's buffer ('D')", {}, ClearBuffer},
        {"config get", "Read them ('R')", {}, ReadConfig, nullptr, true},
        {"config set",
         "Write them ('F')",
         {Bytes("BYTES", 7, "Configuration bytes 1 to 7")},
         WriteConfig},
    };
    return kRows;
}

}  // namespace talvex::ctl
