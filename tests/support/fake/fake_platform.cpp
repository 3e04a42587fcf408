/*
 * Keeps the one State that tests script and the fake platform functions act on. Tests fill in
 * devices, replies, results and error numbers; the platform calls consult these through Scripted
 * and Failing and leave their trace through Record. Endpoint schedules incoming bytes against the
 * virtual clock, so moving the tick decides what can be read. The state lasts as long as the
 * program, so a test that needs a clean start calls Reset first.
 */
#include "fake_platform.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "fake_state.h"
#include "platform/os_error.h"

namespace talvex::fake {
namespace {

// The functions of platform.h whose results a test can script.
const char* const kFunctions[] = {
    "SerialOpenPort",       "SerialOpenDevice",   "SerialSetLine",      "SerialSetTimeouts",
    "SerialRead",           "SerialWrite",        "SerialBytesWaiting", "SerialClose",
    "SocketCreate",         "SocketConnect",      "SocketWaitWritable", "SocketAwaitSend",
    "SocketReceiveWithin",  "SocketPendingError", "SocketSend",         "SocketReceive",
    "SocketReceiveWaiting", "SocketClose",        "WidenText",
};

}  // namespace

namespace detail {

State& Fake()
{
    static State state;
    return state;
}

std::string ComPortName(int portNumber)
{
    return "COM" + std::to_string(portNumber);
}

void Record(std::string text, const std::uint8_t* bytes, int size)
{
    Call call{std::move(text), {}};
    if (bytes != nullptr && size > 0) {
        call.bytes.assign(bytes, bytes + size);
    }
    Fake().log.push_back(std::move(call));
}

std::optional<std::int64_t> Scripted(const std::string& function)
{
    // Uses up one place in the script, so a platform function asks once per call; asking twice
    // would shift the call numbers a test relies on.
    return Fake().results[function].Take();
}

bool ScriptedToFail(const std::string& function)
{
    const auto scripted = Scripted(function);
    // Zero stands for a scripted false; another value, or no script, lets the call go on.
    return scripted.has_value() && *scripted == 0;
}

void Failing(const std::string& function, int ownChoice)
{
    const auto& set = Fake().osErrors;
    const auto found = set.find(function);
    platform::SetLastOsError(found == set.end() ? ownChoice : found->second);
}

}  // namespace detail

using detail::Fake;

Endpoint& Endpoint::Answer(Script reply)
{
    replies_.push_back(std::move(reply));
    return *this;
}

Endpoint& Endpoint::Arrive(const Script& chunks)
{
    input_.Schedule(chunks, Now());
    return *this;
}

std::size_t Endpoint::Waiting() const
{
    return input_.Waiting(Now());
}

void Endpoint::FrameReceived()
{
    // The index moves on while the replies stay stored. With two replies, the third frame gets no
    // answer, and a reply added after that goes to the fourth.
    if (repliesSent_ < replies_.size()) {
        input_.Schedule(replies_[repliesSent_++], Now());
    }
}

Endpoint& ComPort(int portNumber)
{
    return NamedDevice(detail::ComPortName(portNumber));
}

Endpoint& NamedDevice(const std::string& name)
{
    // Creates the device on first use. ComPort(3) and NamedDevice("COM3") give the same endpoint.
    return Fake().devices[name].endpoint;
}

Endpoint& NetPeer(const std::string& addressText, std::uint16_t port)
{
    return Fake().listeners[{addressText, port}].endpoint;
}

ResultScript& Results(const std::string& function)
{
    // Without this check a misspelt name would quietly create a script that no call reads.
    if (std::find(std::begin(kFunctions), std::end(kFunctions), function) == std::end(kFunctions)) {
        throw std::invalid_argument("no platform function named " + function);
    }
    return Fake().results[function];
}

void SetOsError(const std::string& function, int osError)
{
    Results(function);  // rejects a name that is no platform function
    Fake().osErrors[function] = osError;
}

const std::vector<Call>& Log()
{
    return Fake().log;
}

std::vector<std::string> LogTexts()
{
    std::vector<std::string> texts;
    for (const Call& call : Fake().log) {
        texts.push_back(call.text);
    }
    return texts;
}

std::vector<std::vector<std::uint8_t>> Frames()
{
    std::vector<std::vector<std::uint8_t>> frames;
    for (const Call& call : Fake().log) {
        // Matches by prefix because the size follows the name in the text. SerialWrite logs before
        // its result is known, so a short write appears here with all its bytes.
        if (call.text.starts_with("SerialWrite") || call.text.starts_with("SocketSend")) {
            frames.push_back(call.bytes);
        }
    }
    return frames;
}

void ClearLog()
{
    Fake().log.clear();
}

void SetTick(std::uint32_t tick)
{
    Fake().tick = tick;
}

std::uint32_t Now()
{
    return Fake().tick;
}

void Advance(std::uint32_t ms)
{
    // Wraps like a 32-bit tick: 0xFFFFFFF0 plus 0x20 gives 0x10.
    Fake().tick += ms;
}

void SetYieldStep(std::uint32_t ms)
{
    Fake().yieldStep = ms;
}

int OpenSerialHandles()
{
    return static_cast<int>(Fake().openSerial.size());
}

int OpenSockets()
{
    const auto& sockets = Fake().sockets;
    // Entries carry an open flag, so the size of the map alone would not give the count.
    return static_cast<int>(std::count_if(sockets.begin(), sockets.end(),
                                          [](const auto& entry) { return entry.second.open; }));
}

int SocketLibraryUsers()
{
    return Fake().socketUsers;
}

int BadReleases()
{
    return Fake().badReleases;
}

void Reset()
{
    // Endpoint and ResultScript references obtained earlier must not be used after this; ask for
    // them again.
    Fake() = detail::State{};
}

void ClearResults()
{
    // Error numbers set with SetOsError stay in force.
    Fake().results.clear();
}

}  // namespace talvex::fake
