// Every sentence GetLastErrorDetail gives: short, lower case, no final
// period, so that a tool can put it after its own words; the system's text
// goes last, after a colon.
#include "diagnostics/failure_sentences.h"

#include <cstdio>
#include <cstring>

#include "crc16.h"
#include "diagnostics/error_detail.h"
#include "frame_layout.h"
#include "platform/platform.h"

namespace talvex::diagnostics {
namespace {

// For failures that belong to no link slot, such as finding none free.
constexpr int kNoSlot = 0;

// The system's words for `osError`, for the duration of one sentence.
class OsText {
public:
    // Used as a temporary within the RecordFailure call: it lives until that full expression ends,
    // so the pointer from Get stays valid while the sentence is formatted. Storing the pointer for
    // later would leave it dangling.
    explicit OsText(int osError) { platform::DescribeOsError(osError, text_, sizeof text_); }
    const char* Get() const { return text_; }

private:
    char text_[160];
};

// A text the caller gave (an address, a device name), as a sentence echoes
// it: control characters escaped, and at most kEchoBytes bytes, cut between
// two UTF-8 characters and marked "...", so that the reason after it always
// fits the sentence.
class EchoedText {
public:
    // Copies piece by piece, so an escape or a character is echoed whole or not at all. A null
    // text leaves the zeroed buffer, which reads as an empty string.
    explicit EchoedText(const char* text)
    {
        if (text == nullptr) {
            return;
        }
        std::size_t at = 0;
        const auto* from = reinterpret_cast<const unsigned char*>(text);
        while (*from != '\0') {
            // Room for the longest piece, four bytes, and its terminator: an escape such as \x1B
            // or a four-byte character. The zero fill ends the shorter pieces for strlen.
            char piece[5] = {};
            const std::size_t taken = NextPiece(from, piece);
            const std::size_t size = std::strlen(piece);
            // Tested before the copy. With 62 bytes echoed and a three-byte character next, 65 >
            // 64, so the dots go to offset 62. In the worst case they start at 64 and fill the
            // four spare bytes with their terminator.
            if (at + size > kEchoBytes) {
                std::memcpy(text_ + at, "...", 4);
                return;
            }
            std::memcpy(text_ + at, piece, size);
            // Output and input advance by different amounts: a line feed takes one byte of the
            // text but writes two.
            at += size;
            from += taken;
        }
        text_[at] = '\0';
    }
    const char* Get() const { return text_; }

private:
    static constexpr std::size_t kEchoBytes = 64;

    // The next character of `from` as it is echoed, into `piece`; returns
    // the bytes it took. A byte that starts no whole UTF-8 character goes
    // alone.
    static std::size_t NextPiece(const unsigned char* from, char* piece)
    {
        const unsigned char lead = from[0];
        if (lead < 0x20 || lead == 0x7F) {
            const char* named = lead == '\n'   ? "\\n"
                                : lead == '\r' ? "\\r"
                                : lead == '\t' ? "\\t"
                                               : nullptr;
            if (named != nullptr) {
                // Three bytes: the backslash, the letter and the terminator.
                std::memcpy(piece, named, 3);
            } else {
                std::snprintf(piece, 5, "\\x%02X", lead);
            }
            return 1;
        }
        // The lead byte states the character's length. Stray continuation bytes, C0, C1 and F8
        // upwards match no range and count as one byte, so they are echoed singly.
        const std::size_t length = lead >= 0xF0 && lead <= 0xF7   ? 4
                                   : lead >= 0xE0 && lead <= 0xEF ? 3
                                   : lead >= 0xC2 && lead <= 0xDF ? 2
                                                                  : 1;
        // The text's terminator is no continuation byte, so a character broken off by the end of
        // the string stops the loop there and nothing behind it is read. E2 82 followed by the
        // terminator fails at i = 2, and E2 goes alone.
        for (std::size_t i = 1; i < length; ++i) {
            if ((from[i] & 0xC0) != 0x80) {
                piece[0] = static_cast<char>(lead);
                return 1;
            }
        }
        std::memcpy(piece, from, length);
        return length;
    }

    // The limit plus the three dots and the terminator.
    char text_[kEchoBytes + 4] = {};
};

// Where a whole frame with a good CRC starts among `held` bytes, after at
// least one byte that begins none; 0 when there is none.
int FrameAfterNoise(const std::uint8_t* bytes, int held)
{
    // Starts at 1 because only frames behind some noise are wanted, which also leaves 0 free to
    // mean none. The bound stops once fewer bytes remain than the smallest frame has.
    for (int start = 1; start + protocol::kFrameOverhead <= held; ++start) {
        const int length = bytes[start];
        // The byte at `start` is taken as a frame's length. Both range checks must come before the
        // CRC, since they keep it within the held bytes. Run over a frame together with its stored
        // CRC, the sum comes to 0 when the frame is intact.
        if (length >= protocol::kFrameOverhead && start + length <= held &&
            protocol::Crc16({bytes + start, static_cast<std::size_t>(length)}) == 0) {
            return start;
        }
    }
    return 0;
}

// The opening words shared by the sentences about missing replies, so that a failed probe can be
// told from a failed command.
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
    // The hint may be null; then the separator and the hint both become empty strings, as a null
    // pointer must not reach %s.
    const char* hint = platform::DeviceOpenHint(osError);
    RecordFailure(slot, osError, "cannot open %s: %s%s%s", EchoedText(deviceName).Get(),
                  OsText(osError).Get(), hint != nullptr ? "; " : "", hint != nullptr ? hint : "");
}

void DeviceRefusedSettings(int slot, const char* deviceName, int osError)
{
    RecordFailure(slot, osError, "cannot set %s to 38400 baud, 8 data bits, even parity: %s",
                  EchoedText(deviceName).Get(), OsText(osError).Get());
}

void AddressTextUnusable(int slot, int osError)
{
    // Here an error number of 0 means that there was no text at all, not that reading it went
    // well.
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
    const EchoedText echoed(addressText);
    // This case records 0 as the error number whatever osError holds, because the text was turned
    // down as an address and no system error explains it.
    if (notAnAddress) {
        RecordFailure(
            slot, 0, "cannot connect to %s:%d: not a dotted IPv4 address, and no name is looked up",
            echoed.Get(), port);
    } else {
        RecordFailure(slot, osError, "cannot connect to %s:%d: %s", echoed.Get(), port,
                      OsText(osError).Get());
    }
}

void NoConnectionInTime(int slot, const char* addressText, int port, std::uint32_t limitMs)
{
    RecordFailure(slot, 0, "cannot connect to %s:%d: no connection within %u ms",
                  EchoedText(addressText).Get(), port, limitMs);
}

void DataTooLong(int slot, int dataLength, int maxDataLength)
{
    RecordFailure(slot, 0, "the command's data does not fit one frame: %d bytes, at most %d",
                  dataLength, maxDataLength);
}

void NotWritableInTime(int slot, std::uint32_t limitMs, int osError)
{
    // Error number 0 stands for the time running out; any other value is the system's reason.
    if (osError == 0) {
        RecordFailure(slot, 0, "cannot send the frame: the connection took no bytes within %u ms",
                      limitMs);
    } else {
        RecordFailure(slot, osError, "cannot send the frame: %s", OsText(osError).Get());
    }
}

void FrameNotSent(int slot, int written, int length, int osError)
{
    // A closed connection also arrives as an error number, so it has to be tested before the
    // general case to get its own words. The number is recorded in both.
    if (platform::IsPeerGone(osError)) {
        RecordFailure(slot, osError, "cannot send the frame: the controller closed the connection");
    } else if (osError != 0) {
        // Without a system error the count decides: 7 of 12 bytes gives "7 of 12 bytes written in
        // time", while a negative count is no number to print and falls to the last sentence.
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
    // A reply of fixed size is judged first: `expected` is then the one frame size waited for, and
    // `received` is reported instead of `held`.
    if (failure.fixed) {
        // This branch does not look into the held bytes, so it makes no claim about noise.
        RecordFailure(
            slot, 0, "%s within %u ms: %d bytes received, no valid %d-byte frame among them",
            ReplyStep(failure.probe), failure.limitMs, failure.received, failure.expected);
    } else if (const int noise = FrameAfterNoise(failure.bytes, failure.held); noise > 0) {
        // Tested before the incomplete case, because noise in front is mistaken for a length byte:
        // with 12 bytes held and a first byte of 64, the sentence would otherwise speak of 12 of
        // 64 bytes. The frame's own length is read from the byte at `noise`.
        RecordFailure(slot, 0,
                      "no frame in %d bytes received within %u ms: %d bytes of noise came before "
                      "a whole %d-byte frame",
                      failure.held, failure.limitMs, noise, failure.bytes[noise]);
    } else if (failure.held < failure.expected) {
        RecordFailure(slot, 0, "reply incomplete after %u ms: %d of %d bytes", failure.limitMs,
                      failure.held, failure.expected);
    } else {
        // Left for a length byte that the held bytes already reach without making a valid reply,
        // such as 6 bytes held and a length byte of 2.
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
    // On a network link the sentence is the same for every error number, but the number itself is
    // still recorded for GetLastErrorDetail. Only a device link tells a plain hang-up, number 0,
    // from a system error.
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
    // The possessive is part of the format, so both subjects must be nouns that can take it.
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
    // The handle doubles as the slot of the trace note, even though no link is open under it.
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
    // The order matters: a serial link is answered first, without regard to `closed`, `waitMs` or
    // `osError`. On a network link a closed connection comes before a system error, whose number
    // is then not recorded, and the wait is named only when neither applies.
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
