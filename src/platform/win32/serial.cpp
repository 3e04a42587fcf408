// Serial devices through the Win32 communications functions. Handles are
// opened without overlapped operation, so every read and write completes
// (or times out under the device's COMMTIMEOUTS) before it returns.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>

#include "platform/os_error.h"
#include "platform/platform.h"

namespace talvex::platform {
namespace {

static_assert(sizeof(DCB) == 28);
static_assert(kEventRxChar == EV_RXCHAR);
static_assert(kPurgeTxAbort == PURGE_TXABORT && kPurgeRxAbort == PURGE_RXABORT);
static_assert(kPurgeTxClear == PURGE_TXCLEAR && kPurgeRxClear == PURGE_RXCLEAR);
static_assert(static_cast<int>(Parity::kNone) == NOPARITY);
static_assert(static_cast<int>(Parity::kOdd) == ODDPARITY);
static_assert(static_cast<int>(Parity::kEven) == EVENPARITY);
static_assert(static_cast<int>(StopBits::kOne) == ONESTOPBIT);
static_assert(static_cast<int>(StopBits::kOnePointFive) == ONE5STOPBITS);
static_assert(static_cast<int>(StopBits::kTwo) == TWOSTOPBITS);

constexpr wchar_t kDevicePrefix[] = L"\\\\.\\";
constexpr std::size_t kPrefixLength = std::size(kDevicePrefix) - 1;

// The platform interface carries a HANDLE as an integer, so it has to be cast back.
HANDLE ToHandle(SerialHandle handle)
{
    return reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
}

// INVALID_HANDLE_VALUE is all bits set, the same value as kNoSerialHandle.
SerialHandle Open(const wchar_t* deviceName)
{
    const HANDLE handle = CreateFileW(deviceName, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        SetLastOsError(static_cast<int>(GetLastError()));
    }
    return reinterpret_cast<SerialHandle>(handle);
}

// Errors after which the handle is useless: the driver reports a device that
// was unplugged (USB adapters say access denied, bad command or general
// failure) or the handle itself is bad. ERROR_OPERATION_ABORTED is not among
// them: a purge aborts one read, and the device works on. (A line error would
// abort every call until ClearCommError under fAbortOnError, which
// SerialSetLine clears.)
bool IsDeviceGone(DWORD error)
{
    switch (error) {
        case ERROR_INVALID_HANDLE:
        case ERROR_ACCESS_DENIED:
        case ERROR_BAD_COMMAND:
        case ERROR_GEN_FAILURE:
        case ERROR_DEVICE_REMOVED:
        case ERROR_DEVICE_NOT_CONNECTED:
            return true;
        default:
            return false;
    }
}

}  // namespace

SerialHandle SerialOpenPort(int portNumber)
{
    wchar_t name[24];
    std::swprintf(name, std::size(name), L"%lsCOM%d", kDevicePrefix, portNumber);
    return Open(name);
}

void SerialPortName(int portNumber, char* name, std::size_t size)
{
    std::snprintf(name, size, "COM%d", portNumber);
}

SerialHandle SerialOpenDevice(const char* deviceName)
{
    WideText wide{};
    if (deviceName == nullptr || *deviceName == '\0' || !WidenText(deviceName, &wide)) {
        SetLastOsError(ERROR_INVALID_NAME);
        return kNoSerialHandle;
    }
    // "COM12" reaches ports above 9 only in the device namespace.
    const bool prefixed = wide.length >= kPrefixLength &&
                          std::memcmp(wide.chars, kDevicePrefix, sizeof kDevicePrefix - 2) == 0;
    const std::size_t prefixLength = prefixed ? 0 : kPrefixLength;
    auto* name =
        static_cast<wchar_t*>(std::calloc(prefixLength + wide.length + 1, sizeof(wchar_t)));
    SerialHandle handle = kNoSerialHandle;
    if (name == nullptr) {
        SetLastOsError(ERROR_NOT_ENOUGH_MEMORY);
    } else {
        std::memcpy(name, kDevicePrefix, prefixLength * sizeof(wchar_t));
        std::memcpy(name + prefixLength, wide.chars, wide.length * sizeof(wchar_t));
        handle = Open(name);
    }
    std::free(name);
    std::free(wide.chars);
    return handle;
}

bool SerialSetLine(SerialHandle handle, const LineSettings& settings)
{
    DCB state{};
    state.DCBlength = sizeof state;
    // Whatever the device reports stays; SetCommState alone decides.
    GetCommState(ToHandle(handle), &state);
    state.BaudRate = settings.baudRate;
    state.ByteSize = settings.byteSize;
    state.Parity = static_cast<BYTE>(settings.parity);
    state.StopBits = static_cast<BYTE>(settings.stopBits);
    // Software flow control or null stripping would swallow the 0x11, 0x13 and
    // 0x00 bytes that addresses, data and CRCs carry all the time. With
    // fAbortOnError, one parity, framing or overrun error would fail every
    // later read and write until ClearCommError, so the link would die.
    state.fBinary = TRUE;
    state.fOutX = FALSE;
    state.fInX = FALSE;
    state.fNull = FALSE;
    state.fAbortOnError = FALSE;
    if (SetCommState(ToHandle(handle), &state) == FALSE) {
        SetLastOsError(static_cast<int>(GetLastError()));
        return false;
    }
    return true;
}

bool SerialSetTimeouts(SerialHandle handle, const SerialTimeouts& timeouts)
{
    COMMTIMEOUTS record{};
    GetCommTimeouts(ToHandle(handle), &record);
    record.ReadIntervalTimeout = timeouts.readInterval;
    record.ReadTotalTimeoutMultiplier = timeouts.readTotalMultiplier;
    record.ReadTotalTimeoutConstant = timeouts.readTotalConstant;
    record.WriteTotalTimeoutMultiplier = timeouts.writeTotalMultiplier;
    record.WriteTotalTimeoutConstant = timeouts.writeTotalConstant;
    if (SetCommTimeouts(ToHandle(handle), &record) == FALSE) {
        SetLastOsError(static_cast<int>(GetLastError()));
        return false;
    }
    return true;
}

void SerialSetEventMask(SerialHandle handle, std::uint32_t mask)
{
    SetCommMask(ToHandle(handle), mask);
}

void SerialSetQueues(SerialHandle handle, std::uint32_t inputSize, std::uint32_t outputSize)
{
    SetupComm(ToHandle(handle), inputSize, outputSize);
}

void SerialPurge(SerialHandle handle, std::uint32_t flags)
{
    PurgeComm(ToHandle(handle), flags);
}

int SerialRead(SerialHandle handle, std::uint8_t* buffer, int size)
{
    DWORD received = 0;
    if (ReadFile(ToHandle(handle), buffer, static_cast<DWORD>(size), &received, nullptr)) {
        return static_cast<int>(received);
    }
    const DWORD error = GetLastError();
    SetLastOsError(static_cast<int>(error));
    return IsDeviceGone(error) ? kDeviceGone : kReadFailed;
}

int SerialWrite(SerialHandle handle, const std::uint8_t* buffer, int size)
{
    DWORD written = 0;
    if (!WriteFile(ToHandle(handle), buffer, static_cast<DWORD>(size), &written, nullptr)) {
        SetLastOsError(static_cast<int>(GetLastError()));
        return 0;
    }
    if (written < static_cast<DWORD>(size)) {
        SetLastOsError(0);  // the write time-out ended it
    }
    return static_cast<int>(written);
}

bool SerialBytesWaiting(SerialHandle handle, std::uint32_t* count)
{
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(ToHandle(handle), &errors, &status)) {
        SetLastOsError(static_cast<int>(GetLastError()));
        return false;
    }
    *count = status.cbInQue;
    return true;
}

bool SerialClose(SerialHandle handle)
{
    if (CloseHandle(ToHandle(handle)) == FALSE) {
        SetLastOsError(static_cast<int>(GetLastError()));
        return false;
    }
    return true;
}

}  // namespace talvex::platform
