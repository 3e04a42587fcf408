// relay, leds, inventory.
#include <Talvex.h>

#include <memory>

#include "common/number_text.h"
#include "ctl/commands.h"

namespace talvex::ctl {
namespace {

using tools::NumberText;
using ByteCall = int (*)(unsigned char*, int, unsigned char*, int);

// A command that sends one value byte and reads only address and flags.
void AddByteCommand(CLI::App& parent,
                    Session& session,
                    const std::string& name,
                    const std::string& help,
                    ByteCall call)
{
    auto value = std::make_shared<unsigned>(0);
    CLI::App* command = AddCommand(
        parent, session, name, help, [value, call](Connection& c, Report& report, std::string&) {
            unsigned char flags = 0;
            const int result = call(c.Address(), static_cast<int>(*value), &flags, c.Handle());
            if (result == RESULT_OK) {
                ReportAddressAndFlags(report, c, flags);
            }
            return result;
        });
    command->add_option("VALUE", *value, "Value byte")->transform(NumberText(255))->required();
}

}  // namespace

void AddOutputCommands(CLI::App& app, Session& session)
{
    AddByteCommand(app, session, "relay", "Set the relay ('O')", SetRelay);

    auto values = std::make_shared<std::vector<unsigned>>();
    CLI::App* leds =
        AddCommand(app, session, "leds", "Drive the buzzer and the LEDs ('B')",
                   [values](Connection& c, Report& report, std::string&) {
                       const std::vector<unsigned>& v = *values;
                       unsigned char flags = 0;
                       const int result = BuzzerAndLEDControl(
                           c.Address(), static_cast<int>(v[0]), static_cast<int>(v[1]),
                           static_cast<int>(v[2]), static_cast<int>(v[3]), static_cast<int>(v[4]),
                           static_cast<int>(v[5]), &flags, c.Handle());
                       if (result == RESULT_OK) {
                           ReportAddressAndFlags(report, c, flags);
                       }
                       return result;
                   });
    AddBytes(*leds, "BYTES", *values, 6, "The six buzzer and LED control bytes");

    CLI::App* inventory = app.add_subcommand("inventory", "Switch the inventory ('r' with a byte)");
    inventory->require_subcommand(1);
    AddByteCommand(*inventory, session, "status", "Set the inventory status", SetInventoryStatus);
    AddByteCommand(*inventory, session, "enable", "Enable (1) or disable (0) the inventory",
                   EnableInventoty);
}

}  // namespace talvex::ctl
