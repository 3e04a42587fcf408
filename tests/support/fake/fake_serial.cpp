// The serial half of platform.h on scripted devices and the virtual clock.
#include <cerrno>
#include <cstdio>
#include <string>

#include "fake_state.h"
#include "platform/read_deadline.h"

namespace talvex::platform {
namespace {

using fake::detail::Failing;
using fake::detail::Fake;
using fake::detail::Record;
using fake::detail::Scripted;
using fake::detail::ScriptedToFail;
using fake::detail::SerialDevice;

// Gives nullptr for a handle that was not opened here or is closed already; callers treat that as
// a failed call.
SerialDevice* DeviceOf(SerialHandle handle)
{
    const auto found = Fake().openSerial.find(handle);
    return found == Fake().openSerial.end() ? nullptr : found->second;
}

// Devices are exclusive: a second open of an open device fails.
SerialHandle Open(const std::string& function, const std::string& name)
{
    auto& state = Fake();
    const auto found = state.devices.find(name);
    // The missing device must be tested first, since `found` may not be dereferenced then. The
    // same test picks the error number below.
    if (found == state.devices.end() || found->second.open) {
        Failing(function, found == state.devices.end() ? ENOENT : EBUSY);
        return kNoSerialHandle;
    }
    SerialDevice& device = found->second;
    device.open = true;
    // Time-outs set by an earlier opener do not carry over, but input already scheduled and
    // replies not yet sent do.
    device.timeouts = {};
    const SerialHandle handle = state.nextSerialHandle++;
    // Points into the device map, so the entry has to stay in place while the handle is open.
    state.openSerial[handle] = &device;
    return handle;
}

const char* ParityName(Parity parity)
{
    switch (parity) {
        case Parity::kNone:
            return "none";
        case Parity::kOdd:
            return "odd";
        case Parity::kEven:
            return "even";
    }
    return "?";
}

const char* StopBitsName(StopBits stopBits)
{
    switch (stopBits) {
        case StopBits::kOne:
            return "one";
        case StopBits::kOnePointFive:
            return "one-and-a-half";
        case StopBits::kTwo:
            return "two";
    }
    return "?";
}

// Two digits are a minimum: 0x0F is padded, while larger masks print in full and still fit the 16
// characters.
std::string Flags(std::uint32_t flags)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(flags));
    return text;
}

// Delivers what arrives under the device's time-outs, moving the clock as the
// read would take: to each arrival, then on to the end of the interval or of
// the total budget.
int ReadUnderTimeouts(SerialDevice& device, std::uint8_t* buffer, int size)
{
    auto& state = Fake();
    fake::IncomingStream& input = device.endpoint.Input();
    // Both the start of the read and the last byte begin at the current tick, with nothing
    // received yet.
    ReadProgress progress{state.tick, state.tick, 0, static_cast<std::uint32_t>(size)};
    for (;;) {
        const std::size_t taken =
            input.Take(buffer + progress.received, progress.size - progress.received, state.tick);
        // The interval is measured from the last byte, so each delivery restarts it, while the
        // start tick for the total budget stays put.
        if (taken > 0) {
            progress.received += static_cast<std::uint32_t>(taken);
            progress.lastByteTick = state.tick;
        }
        // Tested after taking bytes, so data that came before the hang-up is returned first and a
        // later read reports kDeviceGone.
        if (input.HungUp(state.tick)) {
            return progress.received > 0 ? static_cast<int>(progress.received) : kDeviceGone;
        }
        const DeadlineStep step = NextReadStep(device.timeouts, progress, state.tick);
        if (step.state != DeadlineState::kWait) {
            return static_cast<int>(progress.received);
        }
        const auto next = input.NextArrival(state.tick);
        // Comparing the distance instead of the ticks keeps this right when the clock wraps. At
        // tick 100 with an arrival at 120, a wait of 50 jumps to 120 and takes the bytes; a wait
        // of 10 moves to 110 and lets NextReadStep decide again. An arrival exactly at the end of
        // the wait still counts.
        if (next.has_value() && *next - state.tick <= step.waitMs) {
            state.tick = *next;
        } else if (step.waitMs == kNoLimit) {
            // Nothing will ever come and no limit runs: a real read would hang.
            return static_cast<int>(progress.received);
        } else {
            state.tick += step.waitMs;
        }
    }
}

// A scripted handle, which may be the failure kNoSerialHandle.
SerialHandle ScriptedOpen(const std::string& function, std::int64_t scripted)
{
    // The handle is not entered in openSerial, so a scripted number that matches no open handle
    // has no device behind it, and closing it counts as a bad release.
    const auto handle = static_cast<SerialHandle>(scripted);
    if (handle == kNoSerialHandle) {
        Failing(function, EIO);
    }
    return handle;
}

}  // namespace

SerialHandle SerialOpenPort(int portNumber)
{
    Record("SerialOpenPort " + std::to_string(portNumber));
    // A scripted result replaces the open entirely: the device is not looked up and stays as it
    // was.
    if (const auto scripted = Scripted("SerialOpenPort")) {
        return ScriptedOpen("SerialOpenPort", *scripted);
    }
    return Open("SerialOpenPort", fake::detail::ComPortName(portNumber));
}

void SerialPortName(int portNumber, char* name, std::size_t size)
{
    // Cuts the name to fit and still terminates it when size is not 0: with a size of 5, "COM12"
    // becomes "COM1".
    std::snprintf(name, size, "%s", fake::detail::ComPortName(portNumber).c_str());
}

SerialHandle SerialOpenDevice(const char* deviceName)
{
    // A std::string must not be built from a NULL pointer, so NULL is replaced before the name is
    // logged and looked up.
    const std::string name = deviceName == nullptr ? "" : deviceName;
    Record("SerialOpenDevice " + name);
    if (const auto scripted = Scripted("SerialOpenDevice")) {
        return ScriptedOpen("SerialOpenDevice", *scripted);
    }
    return Open("SerialOpenDevice", name);
}

bool SerialSetLine(SerialHandle handle, const LineSettings& settings)
{
    Record("SerialSetLine " + std::to_string(settings.baudRate) + " " +
           std::to_string(settings.byteSize) + " " + ParityName(settings.parity) + " " +
           StopBitsName(settings.stopBits));
    // The settings are logged but not kept, so they have no effect on reads or writes. The script
    // is asked before the handle is checked, so a call on a bad handle still counts in it.
    if (ScriptedToFail("SerialSetLine") || DeviceOf(handle) == nullptr) {
        Failing("SerialSetLine", EINVAL);
        return false;
    }
    return true;
}

bool SerialSetTimeouts(SerialHandle handle, const SerialTimeouts& timeouts)
{
    Record("SerialSetTimeouts " + std::to_string(timeouts.readInterval) + " " +
           std::to_string(timeouts.readTotalMultiplier) + " " +
           std::to_string(timeouts.readTotalConstant) + " " +
           std::to_string(timeouts.writeTotalMultiplier) + " " +
           std::to_string(timeouts.writeTotalConstant));
    SerialDevice* device = DeviceOf(handle);
    if (ScriptedToFail("SerialSetTimeouts") || device == nullptr) {
        Failing("SerialSetTimeouts", EINVAL);
        return false;
    }
    // Kept for later calls: reads take their waiting limits from here, and short writes the time
    // they cost. A failed call leaves the former values in force.
    device->timeouts = timeouts;
    return true;
}

void SerialSetEventMask(SerialHandle /*handle*/, std::uint32_t mask)
{
    Record("SerialSetEventMask " + Flags(mask));
}

void SerialSetQueues(SerialHandle /*handle*/, std::uint32_t inputSize, std::uint32_t outputSize)
{
    Record("SerialSetQueues " + std::to_string(inputSize) + " " + std::to_string(outputSize));
}

void SerialPurge(SerialHandle handle, std::uint32_t flags)
{
    Record("SerialPurge " + Flags(flags));
    SerialDevice* device = DeviceOf(handle);
    // Drops what has arrived by the current tick; the other flags show up in the log alone.
    if (device != nullptr && (flags & kPurgeRxClear) != 0) {
        device->endpoint.Input().DiscardWaiting(Fake().tick);
    }
}

int SerialRead(SerialHandle handle, std::uint8_t* buffer, int size)
{
    Record("SerialRead " + std::to_string(size));
    int count = kReadFailed;
    if (const auto scripted = Scripted("SerialRead")) {
        // A scripted count is returned as it is: the buffer is not filled, the clock does not move
        // and waiting bytes stay waiting.
        count = static_cast<int>(*scripted);
    } else if (SerialDevice* device = DeviceOf(handle); device != nullptr && size >= 0) {
        count = ReadUnderTimeouts(*device, buffer, size);
    }
    // A read that times out with 0 bytes is no failure and leaves the system error alone. Scripted
    // failures pass through here as well.
    if (count == kReadFailed || count == kDeviceGone) {
        Failing("SerialRead", count == kDeviceGone ? 0 : EIO);
    }
    return count;
}

int SerialWrite(SerialHandle handle, const std::uint8_t* buffer, int size)
{
    Record("SerialWrite " + std::to_string(size) + " bytes", buffer, size);
    SerialDevice* device = DeviceOf(handle);
    int written = device != nullptr ? size : 0;
    // Overrides the count even for an unknown handle, where the write would otherwise report 0.
    if (const auto scripted = Scripted("SerialWrite")) {
        written = static_cast<int>(*scripted);
    }
    if (written != size) {
        Failing("SerialWrite", 0);
    }
    if (device == nullptr) {
        return written;
    }
    // One full write counts as one whole frame, so a frame split over two writes would use up two
    // replies. Scripting 3 for a write of 5 bytes triggers no reply and costs the write time-out
    // instead.
    if (written == size) {
        device->endpoint.FrameReceived();
    } else {
        // A write that gives up does so when its time-out ends.
        const std::uint32_t budget =
            WriteTotalBudget(device->timeouts, static_cast<std::uint32_t>(size));
        // Without a write limit there is no time-out to wait for, so the clock stays.
        Fake().tick += budget == kNoLimit ? 0 : budget;
    }
    return written;
}

bool SerialBytesWaiting(SerialHandle handle, std::uint32_t* count)
{
    Record("SerialBytesWaiting");
    SerialDevice* device = DeviceOf(handle);
    // On failure `count` is left untouched.
    if (ScriptedToFail("SerialBytesWaiting") || device == nullptr) {
        Failing("SerialBytesWaiting", EIO);
        return false;
    }
    *count = static_cast<std::uint32_t>(device->endpoint.Waiting());
    return true;
}

bool SerialClose(SerialHandle handle)
{
    Record("SerialClose");
    // A scripted failure leaves the device open and its handle counted by OpenSerialHandles; it is
    // not a bad release.
    if (ScriptedToFail("SerialClose")) {
        Failing("SerialClose", EIO);
        return false;
    }
    auto& state = Fake();
    SerialDevice* device = DeviceOf(handle);
    // Reached by a second close of the same handle, since the first one erased its entry.
    if (device == nullptr) {
        ++state.badReleases;
        Failing("SerialClose", EBADF);
        return false;
    }
    // Clearing the flag lets the device be opened again; its endpoint keeps unread input and
    // remaining replies.
    device->open = false;
    state.openSerial.erase(handle);
    return true;
}

}  // namespace talvex::platform
