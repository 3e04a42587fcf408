// Identity, address, mode, infrared direction, reader status, clock, buffer
// and configuration.
#include "commands/command.h"

using namespace talvex::commands;
using namespace talvex;

// Turns flat C-style exports into single request and reply exchanges with a controller. Each
// export bundles the port handle, address pointer and status pointer, lists the caller's other
// pointers, describes the request by command code and payload, and passes a callback that unpacks
// the reply. link::ExchangeWithOkStatus does the rest, and its result is returned unchanged.
// Exports with nothing to unpack pass kNoFields. No state is kept here between calls.
int GetControllerInfo(unsigned char* ControllerAddr,
                      unsigned char* InfoByte1,
                      unsigned char* InfoByte2,
                      unsigned char* InfoByte3,
                      unsigned char* StatusFlags,
                      int PortHandle)
{
    // Captures by reference are fine because the lambda is used only as an argument to the call
    // below, while the parameters are still in scope.
    const auto copyFields = [&](const Reply& reply) {
        *InfoByte1 = reply.Byte(3);
        *InfoByte2 = reply.Byte(4);
        *InfoByte3 = reply.Byte(5);
    };
    // The payload is empty, and the reply length is given explicitly, as ModeSwitch also does; the
    // other exports leave that field at its default.
    return link::ExchangeWithOkStatus(
        {PortHandle, ControllerAddr, StatusFlags}, {InfoByte1, InfoByte2, InfoByte3},
        {link::kCmdIdentity, {}, link::kIdentityReplyLength}, copyFields);
}

int SetControllerAddr(unsigned char* ControllerAddr,
                      int AddrParam1,
                      int AddrParam2,
                      unsigned char* StatusFlags,
                      int PortHandle)
{
    // Each int shrinks to one byte on the wire, so a value above 255 cannot arrive whole. The
    // order here is the order sent.
    const std::uint8_t data[] = {LowByte(AddrParam1), LowByte(AddrParam2)};
    return link::ExchangeWithOkStatus({PortHandle, ControllerAddr, StatusFlags}, {},
                                      {link::kCmdSetAddress, {data}}, kNoFields);
}

// Mode is both input and output: the caller sets it before the call, its one byte is sent, and the
// callback then overwrites it with byte 3 of the reply. Keep a copy if the requested value is
// needed later.
int ModeSwitch(unsigned char* ControllerAddr,
               unsigned char* Mode,
               unsigned char* StatusFlags,
               int PortHandle)
{
    return link::ExchangeWithOkStatus({PortHandle, ControllerAddr, StatusFlags}, {Mode},
                                      {link::kCmdMode, {Bytes(Mode, 1)}, link::kModeReplyLength},
                                      [&](const Reply& reply) { *Mode = reply.Byte(3); });
}

// IRDirection works in both directions like Mode in ModeSwitch, so it must hold a value before the
// call.
int IRDirectionSetting(unsigned char* ControllerAddr,
                       unsigned char* IRDirection,
                       unsigned char* StatusFlags,
                       int PortHandle)
{
    return link::ExchangeWithOkStatus({PortHandle, ControllerAddr, StatusFlags}, {IRDirection},
                                      {link::kCmdIrDirection, {Bytes(IRDirection, 1)}},
                                      [&](const Reply& reply) { *IRDirection = reply.Byte(3); });
}

int GetControllerReaderConnectionStatus(unsigned char* ControllerAddr,
                                        unsigned char* ReaderConnection,
                                        unsigned char* StatusFlags,
                                        int PortHandle)
{
    // Only the top bit of byte 3 counts, and it is reduced to 0 or 1: 0x85 gives 1, 0x7F gives 0.
    return link::ExchangeWithOkStatus(
        {PortHandle, ControllerAddr, StatusFlags}, {ReaderConnection}, {link::kCmdReaderStatus, {}},
        [&](const Reply& reply) { *ReaderConnection = (reply.Byte(3) & 0x80) != 0 ? 1 : 0; });
}

int SetClock(unsigned char* ControllerAddr,
             unsigned char* ClockBytes,
             unsigned char* StatusFlags,
             int PortHandle)
{
    // Six bytes are read from ClockBytes, so the caller must supply at least that many. They are
    // sent as they stand, with no range check here.
    return link::ExchangeWithOkStatus({PortHandle, ControllerAddr, StatusFlags}, {ClockBytes},
                                      {link::kCmdClock, {Bytes(ClockBytes, 6)}}, kNoFields);
}

int GetClock(unsigned char* ControllerAddr,
             unsigned char* ClockBuffer,
             unsigned char* StatusFlags,
             int PortHandle)
{
    // Reading shares kCmdClock with SetClock and also sends six bytes, so only their content, all
    // zero here, marks the request as a read.
    const std::uint8_t readRequest[6] = {};
    const auto copyFields = [&](const Reply& reply) {
        reply.CopyBytes(kDataStart, reply.CountFrom(kDataStart), ClockBuffer);
    };
    return link::ExchangeWithOkStatus({PortHandle, ControllerAddr, StatusFlags}, {ClockBuffer},
                                      {link::kCmdClock, {readRequest}}, copyFields);
}

int ClearControllerBuffer(unsigned char* ControllerAddr, unsigned char* StatusFlags, int PortHandle)
{
    return link::ExchangeWithOkStatus({PortHandle, ControllerAddr, StatusFlags}, {},
                                      {link::kCmdClearBuffer, {}}, kNoFields);
}

int ConfigureController(unsigned char* ControllerAddr,
                        int Config1,
                        int Config2,
                        int Config3,
                        int Config4,
                        int Config5,
                        int Config6,
                        int Config7,
                        unsigned char* StatusFlags,
                        int PortHandle)
{
    // The array order fixes the wire order, and GetControllerConfig unpacks its values in the same
    // Config1 to Config7 sequence. Change both together.
    const std::uint8_t data[] = {LowByte(Config1), LowByte(Config2), LowByte(Config3),
                                 LowByte(Config4), LowByte(Config5), LowByte(Config6),
                                 LowByte(Config7)};
    return link::ExchangeWithOkStatus({PortHandle, ControllerAddr, StatusFlags}, {},
                                      {link::kCmdConfigure, {data}}, kNoFields);
}

int GetControllerConfig(unsigned char* ControllerAddr,
                        unsigned char* Config1,
                        unsigned char* Config2,
                        unsigned char* Config3,
                        unsigned char* Config4,
                        unsigned char* Config5,
                        unsigned char* Config6,
                        unsigned char* Config7,
                        unsigned char* StatusFlags,
                        int PortHandle)
{
    const auto copyFields = [&](const Reply& reply) {
        unsigned char* const outs[] = {Config1, Config2, Config3, Config4,
                                       Config5, Config6, Config7};
        // Values are taken from consecutive reply bytes: Config1 from kDataStart, Config2 from
        // kDataStart + 1, up to Config7 from kDataStart + 6. Reordering outs would silently swap
        // settings.
        int position = kDataStart;
        for (unsigned char* out : outs) {
            *out = reply.Byte(position++);
        }
    };
    return link::ExchangeWithOkStatus(
        {PortHandle, ControllerAddr, StatusFlags},
        {Config1, Config2, Config3, Config4, Config5, Config6, Config7}, {link::kCmdGetConfig, {}},
        copyFields);
}
