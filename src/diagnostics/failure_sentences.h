// One function per way a call can fail: each records its sentence for
// GetLastErrorDetail and traces it as a note on `slot` (see error_detail.h).
// All the wording is in failure_sentences.cpp. `osError` is the system's
// error number behind a failure, 0 when there is none.
#pragma once

#include <cstdint>

namespace talvex::diagnostics {

// ---- Opening a link ---------------------------------------------------------

void NoFreeSlot();
void NoMemoryForLink(int slot);
void PortNumberOutOfRange(int slot, int portNumber);
void NoDeviceName(int slot);
void DeviceDidNotOpen(int slot, const char* deviceName, int osError);
void DeviceRefusedSettings(int slot, const char* deviceName, int osError);
void AddressTextUnusable(int slot, int osError);
void SocketNotCreated(int slot, int osError);
// `notAnAddress`: the text is no dotted IPv4 address, a failure of the text
// that no system error lies behind, whatever the connect reported.
void NotConnected(int slot, const char* addressText, int port, bool notAnAddress, int osError);
void NoConnectionInTime(int slot, const char* addressText, int port, std::uint32_t limitMs);

// ---- The exchange -----------------------------------------------------------

void DataTooLong(int slot, int dataLength, int maxDataLength);
void NotWritableInTime(int slot, std::uint32_t limitMs, int osError);
// `written` is -1 when no count is known. A connection the controller closed
// is named as such.
void FrameNotSent(int slot, int written, int length, int osError);

// How a reply's assembly ended without a reply. `probe` names the identity
// probe of an open call as the step.
struct ReplyFailure {
    bool probe;
    std::uint32_t limitMs;
    int received;               // bytes received in all
    int held;                   // bytes held at the end
    const std::uint8_t* bytes;  // the bytes held
    int expected;               // the length byte, or the fixed length searched for
    bool fixed;                 // searched for a frame of fixed length
};
void NoByteInTime(const ReplyFailure& failure, int slot);
void ReplyNotCompleteInTime(const ReplyFailure& failure, int slot);
void ReplyTooLong(const ReplyFailure& failure, int slot);
// A closed connection (net) or a vanished device (serial).
void MediumGone(const ReplyFailure& failure, int slot, bool net, int osError);

void BadCrc(int slot, bool probe, int length);
void ControllerStatus(int slot, bool probe, int status);

// ---- Handles and active data ------------------------------------------------

void NoLinkForHandle(int linkHandle);
// A pointer argument that must name memory is NULL; nothing was sent.
void NullArgument(int slot);
// A close call on a handle whose slot holds no link of its kind.
void NoLinkOfKind(int linkHandle, bool net);
// Serial: nothing was waiting. Network: nothing within the readiness wait of
// `waitMs`, or `closed` by the controller, or a failure with `osError`.
void NoActiveData(int slot, bool net, bool closed, std::uint32_t waitMs, int osError);

}  // namespace talvex::diagnostics
