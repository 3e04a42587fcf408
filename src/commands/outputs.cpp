// Relay, buzzer and LEDs, inventory switches.
#include "commands/command.h"

using namespace talvex::commands;
using namespace talvex;

namespace {

// The one-byte output commands: command byte, value, address and status back.
int SendValue(std::uint8_t command,
              unsigned char* controllerAddr,
              int value,
              unsigned char* statusFlags,
              int linkHandle)
{
    // No range check is made here: LowByte cuts the caller's int to the single byte that travels.
    const std::uint8_t data[] = {LowByte(value)};
    // The first braces name the link, the address and the flags. The second list is where other
    // commands name their further pointer arguments; here the value comes by copy, so it stays
    // empty. kNoFields is passed because the reply has no data to copy out.
    return link::ExchangeWithOkStatus({linkHandle, controllerAddr, statusFlags}, {},
                                      {command, {data}}, kNoFields);
}

}  // namespace

int SetRelay(unsigned char* ControllerAddr,
             int RelayValue,
             unsigned char* StatusFlags,
             int PortHandle)
{
    return SendValue(link::kCmdRelay, ControllerAddr, RelayValue, StatusFlags, PortHandle);
}

int BuzzerAndLEDControl(unsigned char* ControllerAddr,
                        int BuzzerLED1,
                        int BuzzerLED2,
                        int BuzzerLED3,
                        int BuzzerLED4,
                        int BuzzerLED5,
                        int BuzzerLED6,
                        unsigned char* StatusFlags,
                        int PortHandle)
{
    // The six values travel as one six-byte segment in argument order, each cut to its low byte.
    // The position in the array is all that tells them apart in the frame.
    const std::uint8_t data[] = {LowByte(BuzzerLED1), LowByte(BuzzerLED2), LowByte(BuzzerLED3),
                                 LowByte(BuzzerLED4), LowByte(BuzzerLED5), LowByte(BuzzerLED6)};
    return link::ExchangeWithOkStatus({PortHandle, ControllerAddr, StatusFlags}, {},
                                      {link::kCmdBuzzerAndLed, {data}}, kNoFields);
}

// Uses the same command byte as EnableInventoty, also with one data byte, so equal arguments give
// equal commands. GetEASAlarmRules sends that command byte too, but with no data.
int SetInventoryStatus(unsigned char* ControllerAddr,
                       int InventoryStatus,
                       unsigned char* StatusFlags,
                       int PortHandle)
{
    return SendValue(link::kCmdRulesOrInventory, ControllerAddr, InventoryStatus, StatusFlags,
                     PortHandle);
}

int EnableInventoty(unsigned char* ControllerAddr,
                    int InventoryEnable,
                    unsigned char* StatusFlags,
                    int PortHandle)
{
    return SendValue(link::kCmdRulesOrInventory, ControllerAddr, InventoryEnable, StatusFlags,
                     PortHandle);
}
