// The scriptable fake of platform.h, linked into the unit tests instead of a
// real platform.
//
// - Devices: a COM port or a TCP listener exists only once a test names it
//   (ComPort, NetPeer). Each one answers every whole frame written to it with
//   its next scripted reply; bytes can also arrive unasked (Arrive).
// - Time: a virtual 32-bit tick that starts where a test puts it. Calls that
//   block advance it by the time they would take: an empty serial read by its
//   total time-out (310 ms for 60 bytes under the library's time-outs), a
//   readiness wait that times out by its time-out. YieldTimeSlice advances it
//   by a small step, so that every waiting loop ends.
// - Results: any call can be given another result, by the number of the call
//   (Results).
// - OS errors: every call that fails leaves a system error number for
//   LastOsError, the fake's own choice (ENOENT for a device nobody named,
//   EBUSY for one open already, 0 for a time limit) or one a test sets
//   (SetOsError).
// - Record: every call but TickCount and YieldTimeSlice is logged with its key
//   arguments and the bytes it wrote; counters tell whether handles and
//   socket library start-ups were released exactly once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "incoming_stream.h"
#include "result_script.h"

namespace talvex::fake {

// A scripted COM device or TCP listener.
class Endpoint {
public:
    // The reply to the next whole frame written that has no reply yet. A
    // frame written when no reply is left gets no answer.
    Endpoint& Answer(Script reply);
    // Bytes that start arriving now, asked for or not.
    Endpoint& Arrive(const Script& chunks);
    // Bytes arrived and neither read nor purged yet.
    std::size_t Waiting() const;

    IncomingStream& Input() { return input_; }
    // A whole frame came in: its reply, if one is left, starts arriving now.
    void FrameReceived();

private:
    IncomingStream input_;
    std::vector<Script> replies_;
    std::size_t repliesSent_ = 0;
};

// The COM device that SerialOpenPort(portNumber) opens; it exists from the
// first call on.
Endpoint& ComPort(int portNumber);
// The device that SerialOpenDevice(name) opens.
Endpoint& NamedDevice(const std::string& name);
// The listener at the dotted address text and port. A new connection to it
// starts with nothing on the way.
Endpoint& NetPeer(const std::string& addressText, std::uint16_t port);

// The results of the platform function `function`, e.g. "SerialWrite". For a
// function that returns bool, a scripted false makes the call fail (a wait
// times out) and a scripted true lets it do what it would have done. Any
// other scripted result (a count, a handle, a ConnectStatus) is returned
// instead of doing the call. An unknown name throws std::invalid_argument.
ResultScript& Results(const std::string& function);

// From now on, every failing call of `function` leaves `osError` for
// LastOsError instead of the fake's own choice.
void SetOsError(const std::string& function, int osError);

// One logged platform call, e.g. "SerialPurge 0x0F" or "SocketSend 5 bytes".
struct Call {
    std::string text;
    std::vector<std::uint8_t> bytes;  // what SerialWrite and SocketSend were given
};
const std::vector<Call>& Log();
std::vector<std::string> LogTexts();
// The bytes of every SerialWrite and SocketSend call, in order.
std::vector<std::vector<std::uint8_t>> Frames();
// Forgets the calls logged so far; everything else stays.
void ClearLog();

// The virtual clock.
void SetTick(std::uint32_t tick);
std::uint32_t Now();
void Advance(std::uint32_t ms);
// How far each YieldTimeSlice moves the clock; 1 ms after Reset.
void SetYieldStep(std::uint32_t ms);

// Serial handles and sockets opened and not yet closed.
int OpenSerialHandles();
int OpenSockets();
// Socket library start-ups not yet balanced by a clean-up.
int SocketLibraryUsers();
// Closes of a handle that was not open, clean-ups without a start-up.
int BadReleases();

// Back to the start: no devices, no scripts, no OS errors set, an empty
// log, tick 0.
void Reset();
// Drops every scripted result and restarts the call numbers; devices, log
// and clock stay.
void ClearResults();

}  // namespace talvex::fake
