// relay, leds, inventory.
#include <Talvex.h>

#include "ctl/commands.h"

namespace talvex::ctl {
namespace {

int Relay(Call& call)
{
    unsigned char flags = 0;
    return Acknowledged(
        call, SetRelay(call.Address(), call.arguments.Int("VALUE"), &flags, call.Handle()), flags);
}

// The six values travel as separate ints in the order typed. The row declares six BYTES, so
// indexes 0 to 5 exist; a change of that count needs a change of this list too.
int BuzzerAndLeds(Call& call)
{
    const Arguments& a = call.arguments;
    unsigned char flags = 0;
    const int result = BuzzerAndLEDControl(call.Address(), a.Int("BYTES", 0), a.Int("BYTES", 1),
                                           a.Int("BYTES", 2), a.Int("BYTES", 3), a.Int("BYTES", 4),
                                           a.Int("BYTES", 5), &flags, call.Handle());
    return Acknowledged(call, result, flags);
}

int InventoryStatus(Call& call)
{
    unsigned char flags = 0;
    // The call ends in a statement of its own, so flags already holds what the call stored when
    // Acknowledged receives it.
    const int result =
        SetInventoryStatus(call.Address(), call.arguments.Int("VALUE"), &flags, call.Handle());
    return Acknowledged(call, result, flags);
}

int InventoryEnable(Call& call)
{
    unsigned char flags = 0;
    const int result =
        EnableInventoty(call.Address(), call.arguments.Int("VALUE"), &flags, call.Handle());
    return Acknowledged(call, result, flags);
}

}  // namespace

// The span points into a static table built on the first call, so it stays valid after the return.
// That matters because Session::Choose keeps the address of a row. The argument names in the rows
// must match those the handlers ask for.
std::span<const Subcommand> OutputCommands()
{
    static const Subcommand kRows[] = {
        {"relay", "Set the relay ('O')", {Value("VALUE", "Value byte")}, Relay},
        {"leds",
         "Drive the buzzer and the LEDs ('B')",
         {Bytes("BYTES", 6, "The six buzzer and LED control bytes")},
         BuzzerAndLeds},
        {"inventory status",
         "Set the inventory status",
         {Value("VALUE", "Value byte")},
         InventoryStatus},
        {"inventory enable",
         "Enable (1) or disable (0) the inventory",
         {Value("VALUE", "Value byte")},
         InventoryEnable},
    };
    return kRows;
}

}  // namespace talvex::ctl
