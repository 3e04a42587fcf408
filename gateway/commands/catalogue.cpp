/*
 * Maps command names to functions that prepare a portal call in two stages. The first stage reads
 * and checks the JSON arguments and throws before anything is sent; the second is a returned
 * closure that later receives the handle and address, runs one library export and fills an
 * Outcome. The closures own copies of their arguments, because the Arguments object and the body
 * may be gone when they run. PrepareCommand ties the stages together, and both forms of Run turn a
 * result code into either JSON values or an error detail.
 */
#include "commands/catalogue.h"

#include <Talvex.h>

#include <algorithm>
#include <array>
#include <vector>

#include "common/hex.h"
#include "ctl/clock_text.h"

namespace talvex::gateway {

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string Hex(std::span<const std::uint8_t> bytes)
{
    return tools::HexBytes(bytes);
}

// Runs one export on the worker's thread and, when it fails, takes the
// library's error detail on that same thread, where the library keeps it.
template <typename Call, typename Read>
Outcome Run(Call&& call, Read&& read)
{
    Outcome outcome;
    // The export must finish before anything else happens: its output variables are read only on
    // success, and the error detail must be fetched before another library call can replace it.
    outcome.result = call();
    if (outcome.result == RESULT_OK) {
        read(outcome.values);
    } else {
        // Zeroed first, so the detail is an empty string if the library writes nothing.
        char text[512] = {};
        outcome.osError = GetLastErrorDetail(text, static_cast<int>(sizeof text));
        outcome.detail = text;
    }
    return outcome;
}

// For commands that report nothing beyond success: the reader does nothing, so the values stay as
// the Outcome began.
template <typename Call>
Outcome Run(Call&& call)
{
    return Run(std::forward<Call>(call), [](nlohmann::json&) {});
}

// Needs at least as many bytes as ClockBytes holds, since copy_n does not check the span. Bytes
// that FormatClock cannot express give an empty text rather than an error, and the space between
// date and time becomes a T.
std::string ClockText(std::span<const std::uint8_t> bytes)
{
    ctl::ClockBytes clock{};
    std::copy_n(bytes.begin(), clock.size(), clock.begin());
    std::string text = ctl::FormatClock(clock).value_or("");
    std::replace(text.begin(), text.end(), ' ', 'T');
    return text;
}

// The pattern of the getters: nothing to read from the arguments, so the work is all in the
// closure. The address is a parameter by value, so an export that writes the answering address
// back changes only this call's copy.
PortalCall GetInfo(Arguments&)
{
    return [](int handle, std::uint8_t address) {
        std::array<std::uint8_t, 3> info{};
        std::uint8_t flags = 0;
        // Both lambdas capture the locals by reference. That holds because Run calls them, in this
        // order, before it returns; neither may be kept for later.
        return Run(
            [&] {
                return GetControllerInfo(&address, &info[0], &info[1], &info[2], &flags, handle);
            },
            [&](nlohmann::json& values) {
                values = {{"info", Hex(info)}, {"flags", flags}};
            });
    };
}

PortalCall GetReaderConnection(Arguments&)
{
    return [](int handle, std::uint8_t address) {
        std::uint8_t connected = 0;
        std::uint8_t flags = 0;
        return Run(
            [&] {
                return GetControllerReaderConnectionStatus(&address, &connected, &flags, handle);
            },
            [&](nlohmann::json& values) {
                // Any nonzero byte counts as connected.
                values = {{"reader_connected", connected != 0}, {"flags", flags}};
            });
    };
}

PortalCall GetClockCommand(Arguments&)
{
    return [](int handle, std::uint8_t address) {
        std::array<std::uint8_t, TALVEX_CLOCK_DATA_SIZE> clock{};
        std::uint8_t flags = 0;
        return Run([&] { return GetClock(&address, clock.data(), &flags, handle); },
                   [&](nlohmann::json& values) {
                       // The buffer has room for the reply's whole data field, but only the first
                       // six bytes are the clock. The raw bytes are reported beside the text, so
                       // they remain visible when the text comes out empty.
                       const std::span<const std::uint8_t> six(clock.data(), 6);
                       values = {{"clock", ClockText(six)}, {"bytes", Hex(six)}, {"flags", flags}};
                   });
    };
}

PortalCall SetClockCommand(Arguments& arguments)
{
    // Without a clock the gateway's own local time is set: the controller
    // keeps wall-clock time, as it shows it.
    ctl::ClockBytes clock = ctl::LocalClockNow();
    // A given clock replaces the local time only after it parses; a text that does not parse
    // refuses the command and never falls back to local time.
    if (const auto text = arguments.OptionalText("clock")) {
        const auto parsed = ctl::ParseClock(*text);
        if (!parsed) {
            throw ArgumentError(arguments.Command() +
                                ": 'clock' must be a date and time from 2000 to 2255 such as "
                                "\"2026-12-25T10:15:02\", got \"" +
                                *text + "\"");
        }
        clock = *parsed;
    }
    // The closure owns its copy of the clock, and mutable lets data() hand the library a writable
    // pointer to it.
    return [clock](int handle, std::uint8_t address) mutable {
        std::uint8_t flags = 0;
        return Run([&] { return SetClock(&address, clock.data(), &flags, handle); },
                   [&](nlohmann::json& values) {
                       // Built from the closure's copy after the call, not from a fresh read of
                       // the controller.
                       values = {{"clock", ClockText(clock)}};
                   });
    };
}

PortalCall GetConfiguration(Arguments&)
{
    return [](int handle, std::uint8_t address) {
        // The seven bytes are in the order that set_configuration takes them, so an answer's bytes
        // can be edited and sent back.
        std::array<std::uint8_t, 7> c{};
        std::uint8_t flags = 0;
        return Run(
            [&] {
                return GetControllerConfig(&address, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5],
                                           &c[6], &flags, handle);
            },
            [&](nlohmann::json& values) {
                values = {{"bytes", Hex(c)}, {"flags", flags}};
            });
    };
}

PortalCall SetConfiguration(Arguments& arguments)
{
    // The exact count is checked here, which is what makes the fixed indexes 0 to 6 in the closure
    // valid.
    const Bytes c = arguments.Bytes("bytes", 7);
    return [c](int handle, std::uint8_t address) {
        std::uint8_t flags = 0;
        return Run([&] {
            return ConfigureController(&address, c[0], c[1], c[2], c[3], c[4], c[5], c[6], &flags,
                                       handle);
        });
    };
}

PortalCall GetWorkParameters(Arguments&)
{
    return [](int handle, std::uint8_t address) {
        // Four bytes, in the same order as set_work_parameters expects them.
        std::array<std::uint8_t, 4> w{};
        std::uint8_t flags = 0;
        return Run(
            [&] { return GetWorkParameter(&address, &w[0], &w[1], &w[2], &w[3], &flags, handle); },
            [&](nlohmann::json& values) {
                values = {{"bytes", Hex(w)}, {"flags", flags}};
            });
    };
}

PortalCall SetWorkParameters(Arguments& arguments)
{
    const Bytes w = arguments.Bytes("bytes", 4);
    return [w](int handle, std::uint8_t address) {
        std::uint8_t flags = 0;
        return Run(
            [&] { return SetWorkParameter(&address, w[0], w[1], w[2], w[3], &flags, handle); });
    };
}

// The bit string's byte count that its length in bits gives.
std::size_t BitBytes(std::uint8_t bitLength)
{
    // Rounds up to whole bytes: 0 bits give 0, 1 and 8 give 1, 9 gives 2 and 255 gives 32. The sum
    // is taken as unsigned int, so 255 + 7 does not wrap.
    return (bitLength + 7U) / 8U;
}

PortalCall GetReadParameters(Arguments&)
{
    return [](int handle, std::uint8_t address) {
        // Keys and byte order match set_read_parameters. The flags are the exception: they are
        // reported here, but the setter refuses them as an unknown argument.
        std::array<std::uint8_t, 5> p{};
        std::array<std::uint8_t, 2> pair{};
        std::array<std::uint8_t, TALVEX_BIT_DATA_SIZE> bits{};
        std::uint8_t bitLength = 0;
        std::uint8_t flags = 0;
        return Run(
            [&] {
                return GetReadParameter(&address, &p[0], &p[1], &p[2], &p[3], &p[4], pair.data(),
                                        &bitLength, bits.data(), &flags, handle);
            },
            [&](nlohmann::json& values) {
                values = {{"params", Hex(p)},
                          {"pair", Hex(pair)},
                          {"bit_length", bitLength},
                          {"bits", Hex(std::span(bits.data(), BitBytes(bitLength)))},
                          {"flags", flags}};
            });
    };
}

PortalCall SetReadParameters(Arguments& arguments)
{
    const Bytes p = arguments.Bytes("params", 5);
    // Left non-const on purpose of the capture: a const vector stays const inside even a mutable
    // closure, and data() would then give a read-only pointer.
    Bytes pair = arguments.Bytes("pair", 2);
    const std::uint8_t bitLength = arguments.Byte("bit_length");
    // The bit length has to be read first, because it decides how many bytes are demanded: with 12
    // bits, exactly two. The key is required even when the length is 0.
    const Bytes given = arguments.Bytes("bits", BitBytes(bitLength));
    // A fixed buffer: the library wants a real one even for no bits.
    std::array<std::uint8_t, 32> bits{};
    // At most 32 bytes arrive, from a length of 255 bits, so the copy always fits; the rest of the
    // buffer stays zero.
    std::copy(given.begin(), given.end(), bits.begin());
    return [=](int handle, std::uint8_t address) mutable {
        std::uint8_t flags = 0;
        return Run([&] {
            return SetReadParameter(&address, p[0], p[1], p[2], p[3], p[4], pair.data(), bitLength,
                                    bits.data(), &flags, handle);
        });
    };
}

PortalCall GetEasWorkStyle(Arguments&)
{
    return [](int handle, std::uint8_t address) {
        std::array<std::uint8_t, 2> style{};
        std::uint8_t flags = 0;
        return Run([&] { return GetEASWorkStyle(&address, style.data(), &flags, handle); },
                   [&](nlohmann::json& values) {
                       values = {{"bytes", Hex(style)}};
                   });
    };
}

PortalCall SetEasWorkStyle(Arguments& arguments)
{
    Bytes style = arguments.Bytes("bytes", 2);
    // The vector is captured by value, so the pointer given to the library stays good for the
    // whole call.
    return [style](int handle, std::uint8_t address) mutable {
        std::uint8_t flags = 0;
        return Run([&] { return SetEASWorkStyle(&address, style.data(), &flags, handle); });
    };
}

PortalCall GetEasAlarmRules(Arguments&)
{
    return [](int handle, std::uint8_t address) {
        // Param and both rules come back under the names that set_eas_alarm_rules reads.
        std::uint8_t param = 0;
        std::array<std::uint8_t, TALVEX_ALARM_RULE_SIZE> rule1{};
        std::array<std::uint8_t, TALVEX_ALARM_RULE_SIZE> rule2{};
        std::uint8_t flags = 0;
        return Run(
            [&] {
                return GetEASAlarmRules(&address, &param, rule1.data(), rule2.data(), &flags,
                                        handle);
            },
            [&](nlohmann::json& values) {
                values = {{"param", param},
                          {"rule1", Hex(rule1)},
                          {"rule2", Hex(rule2)},
                          {"flags", flags}};
            });
    };
}

PortalCall SetEasAlarmRules(Arguments& arguments)
{
    const std::uint8_t param = arguments.Byte("param");
    // Both rules must have exactly the library's rule size, since the export is given bare
    // pointers and no lengths.
    Bytes rule1 = arguments.Bytes("rule1", TALVEX_ALARM_RULE_SIZE);
    Bytes rule2 = arguments.Bytes("rule2", TALVEX_ALARM_RULE_SIZE);
    return [=](int handle, std::uint8_t address) mutable {
        std::uint8_t flags = 0;
        return Run([&] {
            return SetEASAlarmRules(&address, param, rule1.data(), rule2.data(), &flags, handle);
        });
    };
}

PortalCall SetIrDirection(Arguments& arguments)
{
    const std::uint8_t direction = arguments.Byte("direction");
    return [direction](int handle, std::uint8_t address) {
        // The export takes the direction by pointer, so it gets a copy that starts as the
        // requested value. The answer reports what that copy holds after the call, and the
        // captured value stays unchanged.
        std::uint8_t reported = direction;
        std::uint8_t flags = 0;
        return Run([&] { return IRDirectionSetting(&address, &reported, &flags, handle); },
                   [&](nlohmann::json& values) {
                       values = {{"direction", reported}};
                   });
    };
}

PortalCall SetInventory(Arguments& arguments)
{
    // Passed on as any byte from 0 to 255; which values make sense is left to the library and the
    // controller.
    const std::uint8_t status = arguments.Byte("status");
    return [status](int handle, std::uint8_t address) {
        std::uint8_t flags = 0;
        return Run([&] { return SetInventoryStatus(&address, status, &flags, handle); });
    };
}

PortalCall BuzzerLed(Arguments& arguments)
{
    // Six bytes in the order of the export's parameters, with the count checked before the closure
    // indexes them.
    const Bytes b = arguments.Bytes("bytes", 6);
    return [b](int handle, std::uint8_t address) {
        std::uint8_t flags = 0;
        return Run([&] {
            return BuzzerAndLEDControl(&address, b[0], b[1], b[2], b[3], b[4], b[5], &flags,
                                       handle);
        });
    };
}

PortalCall Relay(Arguments& arguments)
{
    // The range check happens at preparation, so the closure holds a plain byte and cannot fail on
    // its argument.
    const std::uint8_t value = arguments.Byte("value");
    return [value](int handle, std::uint8_t address) {
        std::uint8_t flags = 0;
        return Run([&] { return SetRelay(&address, value, &flags, handle); });
    };
}

PortalCall Voice(Arguments& arguments)
{
    const std::uint8_t value = arguments.Byte("value");
    return [value](int handle, std::uint8_t address) {
        std::uint8_t flags = 0;
        return Run([&] { return SetVoiceNotify(&address, value, &flags, handle); });
    };
}

nlohmann::json StatJson(const StatRecord& record)
{
    // A list made up of pairs that each start with a string becomes a JSON object, not an array of
    // arrays.
    return {{"value16", record.Value16}, {"value8", record.Value8}};
}

PortalCall GetStatistics(Arguments&)
{
    return [](int handle, std::uint8_t address) {
        // Zeroed records that the export fills; they are turned into JSON only when the call
        // succeeded.
        StatRecord stat1{};
        StatRecord stat2{};
        StatRecord stat3{};
        std::uint8_t flags = 0;
        return Run([&] { return StatisticalMsg(&address, &stat1, &stat2, &stat3, &flags, handle); },
                   [&](nlohmann::json& values) {
                       values = {{"stat1", StatJson(stat1)},
                                 {"stat2", StatJson(stat2)},
                                 {"stat3", StatJson(stat3)}};
                   });
    };
}

PortalCall ClearStatistics(Arguments&)
{
    return [](int handle, std::uint8_t address) {
        std::uint8_t flags = 0;
        return Run([&] { return ClearStatisticalMsg(&address, &flags, handle); });
    };
}

// Left out on purpose: the address change, the mode switch and the buffer
// clear would pull the portal away from its supervisor or discard messages
// the gateway has not stored yet.
constexpr CatalogueEntry kCatalogue[] = {
    {"get_info", false, GetInfo},
    {"get_reader_connection", false, GetReaderConnection},
    {"get_clock", false, GetClockCommand},
    {"set_clock", true, SetClockCommand},
    {"get_configuration", false, GetConfiguration},
    {"set_configuration", true, SetConfiguration},
    {"get_work_parameters", false, GetWorkParameters},
    {"set_work_parameters", true, SetWorkParameters},
    {"get_read_parameters", false, GetReadParameters},
    {"set_read_parameters", true, SetReadParameters},
    {"get_eas_work_style", false, GetEasWorkStyle},
    {"set_eas_work_style", true, SetEasWorkStyle},
    {"get_eas_alarm_rules", false, GetEasAlarmRules},
    {"set_eas_alarm_rules", true, SetEasAlarmRules},
    {"set_ir_direction", true, SetIrDirection},
    {"set_inventory", true, SetInventory},
    {"buzzer_led", true, BuzzerLed},
    {"relay", true, Relay},
    {"voice", true, Voice},
    {"get_statistics", false, GetStatistics},
    {"clear_statistics", true, ClearStatistics},
};

}  // namespace

std::span<const CatalogueEntry> CommandCatalogue()
{
    return kCatalogue;
}

// A linear search by exact, case-sensitive name. An unknown name gives null, which callers must
// check; otherwise the pointer refers to the static table and never expires.
const CatalogueEntry* FindCatalogueEntry(std::string_view name)
{
    const auto found =
        std::find_if(std::begin(kCatalogue), std::end(kCatalogue),
                     [&](const CatalogueEntry& entry) { return entry.name == name; });
    return found == std::end(kCatalogue) ? nullptr : &*found;
}

PortalCall PrepareCommand(const CatalogueEntry& entry, const nlohmann::json& body)
{
    // The envelope keys count as read from the start, so Finish accepts them though no command
    // asks for them.
    Arguments arguments(entry.name, body, {kRequestIdKey, kExpiresKey});
    // Preparing comes before Finish because it is what marks the command's keys as read; in the
    // other order every argument would be refused. It only builds the closure, so a refusal by
    // Finish discards a call that has not run.
    PortalCall call = entry.prepare(arguments);
    arguments.Finish();
    return call;
}

}  // namespace talvex::gateway
