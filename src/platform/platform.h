// The operating-system services the link layer uses, one function per service.
//
// Three implementations exist, chosen at link time: posix/ (termios, poll, BSD
// sockets), win32/ (communications functions, Winsock) and the scriptable fake
// in tests/support/. Nothing outside src/platform/ includes an OS header; this
// file uses only fixed-width integers.
//
// Every function is called on the caller's thread and blocks for at most the
// time its contract names. No function throws; the system's error number of
// a failure is kept for LastOsError, errno itself means nothing afterwards.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvex::platform {

// ---- Errors -----------------------------------------------------------------

// The system's error number (errno, GetLastError or WSAGetLastError) behind
// the last failure on this thread, taken where the call failed, before a
// tidying call could overwrite it. Every call whose result reports a failure
// (false, kNoSerialHandle, kInvalidSocket, kFailed, kReadFailed, kDeviceGone,
// -1, a short write, a closed connection) sets it, to 0 when no system error
// lies behind it (a time limit ran out, the peer closed); calls that succeed
// leave it as it was.
int LastOsError();

// Writes the system's English description of `osError` to `text` (`size` at
// least 1), NUL-terminated, without a final period or line end.
void DescribeOsError(int osError, char* text, std::size_t size);

// What usually helps when a serial device does not open with `osError`, or
// nullptr when there is nothing to say.
const char* DeviceOpenHint(int osError);

// Whether a send failed with `osError` because the peer closed or reset the
// connection.
bool IsPeerGone(int osError);

// ---- Per-thread values ------------------------------------------------------

// A pointer per thread and per value, NULL until set, kept without
// thread_local: glibc for a library loaded by dlopen, and the mingw runtime
// always, allocate thread_local storage on a thread's first use and end the
// process when that fails. Reading never allocates and never fails (NULL when
// the value could not be made); setting may fail, and then the value stays as
// it was.
enum class ThreadValue : std::uint8_t {
    kLastOsError,    // an int, widened
    kFailureRecord,  // the error detail's record
    kInTrace,        // non-NULL while the thread runs the host's trace function
};
inline constexpr int kThreadValues = 3;

void* GetThreadValue(ThreadValue which);
bool SetThreadValue(ThreadValue which, void* value);

// `release` is called with a thread's non-NULL kFailureRecord when the
// thread ends; set before a record is stored, always to the same function.
void AtThreadEndForRecord(void (*release)(void* record));

// ---- Serial devices ---------------------------------------------------------

// An open serial device: a Win32 HANDLE or a POSIX descriptor, widened.
using SerialHandle = std::intptr_t;
// "No device", all bits set (INVALID_HANDLE_VALUE on Win32).
inline constexpr SerialHandle kNoSerialHandle = -1;

// Opens COM port `portNumber` (1..255) for reading and writing, exclusively:
// a second open of the same device, from this process or another, fails.
// Win32: "\\.\COM<n>"; POSIX: /dev/ttyS<n-1>. Returns kNoSerialHandle on
// failure. Does not change the line settings.
SerialHandle SerialOpenPort(int portNumber);

// As SerialOpenPort, for a device named by the user: a path on POSIX,
// "COM<n>" or "\\.\COM<n>" on Win32.
SerialHandle SerialOpenDevice(const char* deviceName);

// The name of the device that SerialOpenPort(portNumber) opens, for messages
// ("COM3", "/dev/ttyS2"), NUL-terminated in `name` (`size` at least 1).
void SerialPortName(int portNumber, char* name, std::size_t size);

enum class Parity : std::uint8_t { kNone = 0, kOdd = 1, kEven = 2 };
enum class StopBits : std::uint8_t { kOne = 0, kOnePointFive = 1, kTwo = 2 };

struct LineSettings {
    std::uint32_t baudRate;
    std::uint8_t byteSize;
    Parity parity;
    StopBits stopBits;
};

// Reads the device's current state into `state`, applies `settings` and a
// binary-safe line there (no software flow control, no null stripping, no
// echo, no line discipline, no translation), and writes it back. Everything
// else, hardware flow control included, stays as the device reported it.
// Returns false only when the device refuses the settings.
bool SerialSetLine(SerialHandle handle, const LineSettings& settings);

// The five time-outs of a Win32 COMMTIMEOUTS record, in milliseconds. Their
// meaning is the same on every platform; read_deadline.h spells it out.
struct SerialTimeouts {
    std::uint32_t readInterval;
    std::uint32_t readTotalMultiplier;
    std::uint32_t readTotalConstant;
    std::uint32_t writeTotalMultiplier;
    std::uint32_t writeTotalConstant;
};

// Sets all five time-outs; later reads and writes honour them.
// Returns false when the device refuses them.
bool SerialSetTimeouts(SerialHandle handle, const SerialTimeouts& timeouts);

// Event mask (EV_RXCHAR = 1). Results are not examined by the caller.
inline constexpr std::uint32_t kEventRxChar = 0x0001;
void SerialSetEventMask(SerialHandle handle, std::uint32_t mask);

// Sizes of the device's input and output queues.
void SerialSetQueues(SerialHandle handle, std::uint32_t inputSize, std::uint32_t outputSize);

// Purge flags, combinable: abort pending writes/reads, empty output/input queue.
inline constexpr std::uint32_t kPurgeTxAbort = 0x0001;
inline constexpr std::uint32_t kPurgeRxAbort = 0x0002;
inline constexpr std::uint32_t kPurgeTxClear = 0x0004;
inline constexpr std::uint32_t kPurgeRxClear = 0x0008;
void SerialPurge(SerialHandle handle, std::uint32_t flags);

// Result of SerialRead beside a byte count of 0 or more.
inline constexpr int kReadFailed = -1;  // this read failed; the device may still work
inline constexpr int kDeviceGone = -2;  // unplugged or hung up: every later read fails too

// Reads up to `size` bytes under the time-outs: returns when `size` bytes
// arrived, when the interval time-out passes after a byte, or when the total
// time-out (constant + multiplier * size) passes, with what arrived (maybe 0
// bytes); a size of 0 returns 0 at once. Signals never end the read early.
// Returns the count, kReadFailed or kDeviceGone.
int SerialRead(SerialHandle handle, std::uint8_t* buffer, int size);

// Writes `size` bytes, giving up after writeTotalConstant +
// writeTotalMultiplier * size ms. Returns the number of bytes written; 0 on
// failure.
int SerialWrite(SerialHandle handle, const std::uint8_t* buffer, int size);

// Clears the device's error state and tells how many received bytes wait in
// its input queue. Returns false when the device cannot be asked.
bool SerialBytesWaiting(SerialHandle handle, std::uint32_t* count);

// Closes the device at once, never waiting for a stuck line (a Win32 write
// has ended within its time-out; on POSIX output a write left behind is
// discarded). Returns false when the close failed; the handle then stays
// good for one more SerialClose.
bool SerialClose(SerialHandle handle);

// ---- Sockets ----------------------------------------------------------------

// A TCP socket: a Winsock SOCKET or a POSIX descriptor, widened.
using SocketHandle = std::uintptr_t;
// "No socket", all bits set (INVALID_SOCKET on Win32).
inline constexpr SocketHandle kInvalidSocket = ~SocketHandle{0};

// Start-up and clean-up of the socket library, counted per process; every
// start-up is balanced by one clean-up.
void SocketStartup();
void SocketCleanup();

// A new IPv4 stream socket (AF_INET, SOCK_STREAM, protocol 0), blocking.
// Returns kInvalidSocket on failure.
SocketHandle SocketCreate();

// Switches between blocking and non-blocking mode.
void SocketSetBlocking(SocketHandle socket, bool blocking);

// Sends every segment at once, without waiting for the peer's acknowledgement
// of the previous one (TCP_NODELAY).
void SocketSetNoDelay(SocketHandle socket);

enum class ConnectStatus {
    kConnected,  // the connection is made
    kPending,    // not made yet: wait for writability, then read the pending error
    // Never made: the attempt failed at once, where the pending error would
    // read 0 afterwards (POSIX). Winsock keeps the error, so there a failed
    // attempt is kPending and waits like any other.
    kFailed,
};

// Starts a connection to `port` at the IPv4 address that inet_addr reads in
// `addressText` (no name is looked up), on a non-blocking socket.
ConnectStatus SocketConnect(SocketHandle socket, const char* addressText, std::uint16_t port);

// Whether inet_addr reads an IPv4 address in `addressText`; for messages only.
bool IsAddressText(const char* addressText);

// Waits at most `timeoutMs` for the socket to become writable. A signal does
// not end the wait early. Returns true only when it did become ready; false
// on time-out or failure.
bool SocketWaitWritable(SocketHandle socket, std::uint32_t timeoutMs);

// The wait before a frame goes out: as SocketWaitWritable, and *bytesWaiting
// tells whether anything (bytes, or the peer's close) waits to be received,
// so that a drain is needed. POSIX: one poll for both, which returns as soon
// as either holds, so false with *bytesWaiting true may mean only that the
// wait ended early. Win32: FIONREAD, then the wait for writability.
bool SocketAwaitSend(SocketHandle socket, std::uint32_t timeoutMs, bool* bytesWaiting);

// Sets how long SocketReceiveWithin waits, once per connection. POSIX: the
// socket's receive time-out (SO_RCVTIMEO). Win32: nothing, since a receive
// that times out there leaves the socket in no defined state.
void SocketSetReceiveWait(SocketHandle socket, std::uint32_t timeoutMs);

// What SocketReceiveWithin returns besides a count.
inline constexpr int kNothingWithin = -1;  // no byte in time, or the wait failed
inline constexpr int kReceiveFailed = -2;  // the receive itself failed

// Waits at most `timeoutMs` (the value given to SocketSetReceiveWait) for
// bytes and receives up to `size` of them: the count (> 0), 0 when the peer
// closed the connection or the descriptor is no longer open (LastOsError
// then tells which: 0 for the close), kNothingWithin with LastOsError 0 when
// nothing came in time, or with the error of a failed wait, or
// kReceiveFailed. A signal does not end the wait early. POSIX: one recv
// under the receive time-out. Win32: select, then recv.
int SocketReceiveWithin(SocketHandle socket,
                        std::uint8_t* buffer,
                        int size,
                        std::uint32_t timeoutMs);

// Reads the socket's pending error (SO_ERROR). Returns false when it cannot be read.
bool SocketPendingError(SocketHandle socket, int* error);

// Sends `size` bytes; never raises SIGPIPE. Returns the count sent, or -1.
int SocketSend(SocketHandle socket, const std::uint8_t* buffer, int size);

// Receives up to `size` bytes that are already waiting, never waiting for
// more. Returns the count (> 0), 0 when the peer closed the connection, or -1
// when nothing waits or on error. POSIX: one recv with MSG_DONTWAIT. Win32:
// one ioctlsocket(FIONREAD), and a recv only when bytes wait (a closed peer
// then reads as nothing waiting).
int SocketReceiveWaiting(SocketHandle socket, std::uint8_t* buffer, int size);

// Shuts the sending direction down; failures are ignored.
void SocketShutdownSend(SocketHandle socket);

// Closes the socket. Returns false when the close failed.
bool SocketClose(SocketHandle socket);

// ---- Time -------------------------------------------------------------------

// Milliseconds since an arbitrary start, wrapping at 2^32.
std::uint32_t TickCount();

// Gives up the rest of the time slice (Sleep(0)).
void YieldTimeSlice();

// Sleeps for about a millisecond, for a wait on another thread that may take
// long.
void Nap();

// ---- Text -------------------------------------------------------------------

// 16-bit text in memory from malloc, `length` characters without a
// terminator; its holder releases `chars` with free.
struct WideText {
    char16_t* chars;
    std::size_t length;
};

// Converts 8-bit text to 16-bit characters: through the ANSI code page on
// Win32, byte for byte elsewhere. Different texts stay different on POSIX.
// Returns false, writing nothing, when the text cannot be converted or memory
// runs out.
bool WidenText(const char* text, WideText* wide);

}  // namespace talvex::platform
