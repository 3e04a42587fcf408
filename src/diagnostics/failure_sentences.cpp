// Every sentence GetLastErrorDetail gives: short, lower case, no final
// period, so that a tool can put it after its own words; the system's text
// goes last, after a colon.
#include "diagnostics/failure_sentences.h"

#include "diagnostics/error_detail.h"
#include "platform/platform.h"

namespace talvex::diagnostics {
namespace {

constexpr int kNoSlot = 0;

// The system's words for `osError`, for the duration of one sentence.
class OsText {
public:
    explicit OsText(int osError) { platform::DescribeOsError(osError, text_, sizeof text_); }
    const char* Get() const { return text_; }

private:
    char text_[160];
};

const char* ReplyStep(bool probe)
{
    return probe ? "the identity probe got no valid reply" : "no reply";
}

}  // namespace

void NoFreeSlot()
{
    RecordFailure(kNoSlot, 0, "all 255 link slots are in use");
}

void NoMemoryForLink(int slot)
{
    RecordFailure(slot, 0, "no memory for a new link");
}

void PortNumberOutOfRange(int slot, int portNumber)
{
    RecordFailure(slot, 0, "COM port number %d is outside 1 to 255", portNumber);
}

void NoDeviceName(int slot)
{
    RecordFailure(slot, 0, "no device name was given");
}

void DeviceDidNotOpen(int slot, const char* deviceName, int osError)
{
    const char* hint = platform::DeviceOpenHint(osError);
    RecordFailure(slot, osError, "cannot open %s: %s%s%s", deviceName, OsText(osError).Get(),
                  hint != nullptr ? "; " : "", hint != nullptr ? hint : "");
}

void DeviceRefusedSettings(int slot, const char* deviceName, int osError)
{
    RecordFailure(slot, osError, "cannot set %s to 38400 baud, 8 data bits, even parity: %s",
                  deviceName, OsText(osError).Get());
}

void AddressTextUnusable(int slot, int osError)
{
    if (osError == 0) {
        RecordFailure(slot, 0, "no address text was given");
    } else {
        RecordFailure(slot, osError, "cannot read the address text: %s", OsText(osError).Get());
    }
}

void SocketNotCreated(int slot, int osError)
{
    RecordFailure(slot, osError, "cannot create a socket: %s", OsText(osError).Get());
}

void NotConnected(int slot, const char* addressText, int port, bool notAnAddress, int osError)
{
    if (notAnAddress) {
        RecordFailure(
            slot, osError,
            "cannot connect to %s:%d: not a dotted IPv4 address, and no name is looked up",
            addressText, port);
    } else {
        RecordFailure(slot, osError, "cannot connect to %s:%d: %s", addressText, port,
                      OsText(osError).Get());
    }
}

void NoConnectionInTime(int slot, const char* addressText, int port, std::uint32_t limitMs)
{
    RecordFailure(slot, 0, "cannot connect to %s:%d: no connection within %u ms", addressText, port,
                  limitMs);
}

void DataTooLong(int slot, int dataLength, int maxDataLength)
{
    RecordFailure(slot, 0, "the command's data does not fit one frame: %d bytes, at most %d",
                  dataLength, maxDataLength);
}

void NotWritableInTime(int slot, std::uint32_t limitMs, int osError)
{
    if (osError == 0) {
        RecordFailure(slot, 0, "cannot send the frame: the connection took no bytes within %u ms",
                      limitMs);
    } else {
        RecordFailure(slot, osError, "cannot send the frame: %s", OsText(osError).Get());
    }
}

void FrameNotSent(int slot, int written, int length, int osError)
{
    if (osError != 0) {
        RecordFailure(slot, osError, "cannot send the frame: %s", OsText(osError).Get());
    } else if (written >= 0) {
        RecordFailure(slot, 0, "cannot send the frame: %d of %d bytes written in time", written,
                      length);
    } else {
        RecordFailure(slot, 0, "cannot send the frame: the link took none of its %d bytes", length);
    }
}

void NoByteInTime(const ReplyFailure& failure, int slot)
{
    RecordFailure(slot, 0, "%s: no byte within %u ms", ReplyStep(failure.probe), failure.limitMs);
}

void ReplyNotCompleteInTime(const ReplyFailure& failure, int slot)
{
    if (failure.fixed) {
        RecordFailure(
            slot, 0, "%s within %u ms: %d bytes received, no valid %d-byte frame among them",
            ReplyStep(failure.probe), failure.limitMs, failure.received, failure.expected);
    } else if (failure.held < failure.expected) {
        RecordFailure(slot, 0, "reply incomplete after %u ms: %d of %d bytes", failure.limitMs,
                      failure.held, failure.expected);
    } else {
        RecordFailure(slot, 0, "no reply within %u ms: %d bytes received, but a length byte of %d",
                      failure.limitMs, failure.held, failure.expected);
    }
}

void ReplyTooLong(const ReplyFailure& failure, int slot)
{
    RecordFailure(slot, 0, "no reply: %d bytes received without a frame's end", failure.held);
}

void MediumGone(const ReplyFailure& failure, int slot, bool net, int osError)
{
    if (net) {
        RecordFailure(slot, osError, "%s: the controller closed the connection",
                      ReplyStep(failure.probe));
    } else if (osError == 0) {
        RecordFailure(slot, 0, "%s: the device hung up", ReplyStep(failure.probe));
    } else {
        RecordFailure(slot, osError, "%s: the device is gone: %s", ReplyStep(failure.probe),
                      OsText(osError).Get());
    }
}

void BadCrc(int slot, bool probe, int length)
{
    RecordFailure(slot, 0, "%s's CRC does not check (%d bytes)",
                  probe ? "the identity probe's reply" : "the reply", length);
}

void ControllerStatus(int slot, bool probe, int status)
{
    RecordFailure(slot, 0, "%s answered with status %d",
                  probe ? "the identity probe: the controller" : "the controller", status);
}

void NoLinkForHandle(int linkHandle)
{
    RecordFailure(linkHandle, 0, "handle %d names no open link", linkHandle);
}

void NullArgument(int slot)
{
    RecordFailure(slot, 0, "a pointer argument is NULL, so nothing was sent");
}

void NoLinkOfKind(int linkHandle, bool net)
{
    RecordFailure(linkHandle, 0, "handle %d names no open %s link", linkHandle,
                  net ? "network" : "serial");
}

void NoActiveData(int slot, bool net, bool closed, std::uint32_t waitMs, int osError)
{
    if (!net) {
        RecordFailure(slot, 0, "no active data was waiting");
    } else if (closed) {
        RecordFailure(slot, 0, "no active data: the controller closed the connection");
    } else if (osError != 0) {
        RecordFailure(slot, osError, "no active data: %s", OsText(osError).Get());
    } else {
        RecordFailure(slot, 0, "no active data within %u ms", waitMs);
    }
}

}  // namespace talvex::diagnostics
