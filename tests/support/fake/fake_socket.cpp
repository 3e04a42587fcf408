// The socket half of platform.h on scripted listeners and the virtual clock.
#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

#include "fake_state.h"

namespace talvex::platform {
namespace {

using fake::detail::Failing;
using fake::detail::Fake;
using fake::detail::Listener;
using fake::detail::Record;
using fake::detail::Scripted;
using fake::detail::ScriptedToFail;
using fake::detail::Socket;

// What a refused connection leaves as the pending error (ECONNREFUSED).
constexpr int kRefused = 111;
constexpr std::int64_t kScriptedBytesWaiting = 2;

Socket* OpenSocket(SocketHandle socket)
{
    const auto found = Fake().sockets.find(socket);
    return found == Fake().sockets.end() || !found->second.open ? nullptr : &found->second;
}

// The incoming bytes of a live connection; nullptr once the listener took
// another connection or never had this one.
fake::IncomingStream* InputOf(SocketHandle socket, const Socket& state)
{
    if (state.peer == nullptr || state.peer->connection != socket) {
        return nullptr;
    }
    return &state.peer->endpoint.Input();
}

// Readiness of a connection within `timeoutMs`: at once when bytes or the
// close are there, at the next arrival when it comes in time, else after
// the whole time-out. A connection that has gone is ready at once.
bool WaitUpTo(std::uint32_t timeoutMs, const fake::IncomingStream* input)
{
    auto& state = Fake();
    if (input == nullptr || input->Waiting(state.tick) > 0 || input->HungUp(state.tick)) {
        return true;
    }
    const auto next = input->NextArrival(state.tick);
    if (next.has_value() && *next - state.tick <= timeoutMs) {
        state.tick = *next;
        return true;
    }
    state.tick += timeoutMs;
    return false;
}

// The start of both receives: the log entry, then a scripted result, -1 for
// a socket that is not open, 0 for a connection that has gone. Otherwise
// nothing, with the connection's incoming bytes in *input.
std::optional<int> ReceiveEnded(const std::string& function,
                                SocketHandle socket,
                                int size,
                                fake::IncomingStream** input)
{
    Record(function + " " + std::to_string(size));
    if (const auto scripted = Scripted(function)) {
        return static_cast<int>(*scripted);
    }
    const Socket* state = OpenSocket(socket);
    if (state == nullptr || size <= 0) {
        return -1;
    }
    *input = InputOf(socket, *state);
    if (*input == nullptr) {
        return 0;
    }
    return std::nullopt;
}

// What a receive gets once the bytes it may take have arrived: their count,
// 0 after the peer's close, -1 when nothing is there.
int TakeArrived(fake::IncomingStream& input, std::uint8_t* buffer, int size, std::uint32_t now)
{
    const std::size_t taken = input.Take(buffer, static_cast<std::size_t>(size), now);
    if (taken > 0) {
        return static_cast<int>(taken);
    }
    return input.HungUp(now) ? 0 : -1;
}

}  // namespace

void SocketStartup()
{
    Record("SocketStartup");
    ++Fake().socketUsers;
}

void SocketCleanup()
{
    Record("SocketCleanup");
    auto& state = Fake();
    if (state.socketUsers == 0) {
        ++state.badReleases;
    } else {
        --state.socketUsers;
    }
}

SocketHandle SocketCreate()
{
    Record("SocketCreate");
    if (const auto scripted = Scripted("SocketCreate")) {
        const auto socket = static_cast<SocketHandle>(*scripted);
        if (socket == kInvalidSocket) {
            Failing("SocketCreate", EMFILE);
        }
        return socket;
    }
    auto& state = Fake();
    const SocketHandle socket = state.nextSocket++;
    state.sockets[socket] = Socket{};
    return socket;
}

void SocketSetBlocking(SocketHandle /*socket*/, bool blocking)
{
    Record(blocking ? "SocketSetBlocking true" : "SocketSetBlocking false");
}

void SocketSetNoDelay(SocketHandle /*socket*/)
{
    Record("SocketSetNoDelay");
}

ConnectStatus SocketConnect(SocketHandle socket, const char* addressText, std::uint16_t port)
{
    const std::string address = addressText == nullptr ? "" : addressText;
    Record("SocketConnect " + address + " " + std::to_string(port));
    Socket* state = OpenSocket(socket);
    ConnectStatus status = state != nullptr ? ConnectStatus::kPending : ConnectStatus::kFailed;
    if (const auto scripted = Scripted("SocketConnect")) {
        status = static_cast<ConnectStatus>(*scripted);
    }
    if (state == nullptr || status == ConnectStatus::kFailed) {
        Failing("SocketConnect", state == nullptr ? EBADF : kRefused);
        return ConnectStatus::kFailed;
    }
    auto& listeners = Fake().listeners;
    const auto listener = listeners.find({address, port});
    if (listener != listeners.end()) {
        Listener& peer = listener->second;
        peer.connection = socket;
        peer.endpoint.Input().Clear();
        state->peer = &peer;
    }
    return status;
}

// Four numbers separated by dots: the texts the tests use as addresses.
bool IsAddressText(const char* addressText)
{
    const std::string text = addressText == nullptr ? "" : addressText;
    return !text.empty() && std::count(text.begin(), text.end(), '.') == 3 &&
           text.find_first_not_of("0123456789.") == std::string::npos;
}

bool SocketWaitWritable(SocketHandle socket, std::uint32_t timeoutMs)
{
    Record("SocketWaitWritable " + std::to_string(timeoutMs));
    if (ScriptedToFail("SocketWaitWritable")) {
        Fake().tick += timeoutMs;
        Failing("SocketWaitWritable", 0);
        return false;
    }
    if (OpenSocket(socket) == nullptr) {
        Failing("SocketWaitWritable", EBADF);
        return false;
    }
    return true;
}

bool SocketAwaitSend(SocketHandle socket, std::uint32_t timeoutMs, bool* bytesWaiting)
{
    Record("SocketAwaitSend " + std::to_string(timeoutMs));
    // A scripted 0 is a wait that timed out, 2 a writable socket with bytes
    // waiting whatever the peer holds.
    const auto scripted = Scripted("SocketAwaitSend");
    *bytesWaiting = scripted == kScriptedBytesWaiting;
    if (scripted == 0) {
        Fake().tick += timeoutMs;
        Failing("SocketAwaitSend", 0);
        return false;
    }
    const Socket* state = OpenSocket(socket);
    if (state == nullptr) {
        Failing("SocketAwaitSend", EBADF);
        return false;
    }
    const fake::IncomingStream* input = InputOf(socket, *state);
    const std::uint32_t now = Fake().tick;
    *bytesWaiting =
        *bytesWaiting || (input != nullptr && (input->Waiting(now) > 0 || input->HungUp(now)));
    return true;
}

void SocketSetReceiveWait(SocketHandle /*socket*/, std::uint32_t timeoutMs)
{
    Record("SocketSetReceiveWait " + std::to_string(timeoutMs));
}

bool SocketPendingError(SocketHandle socket, int* error)
{
    Record("SocketPendingError");
    const Socket* state = OpenSocket(socket);
    if (ScriptedToFail("SocketPendingError") || state == nullptr) {
        Failing("SocketPendingError", EBADF);
        return false;
    }
    *error = state->peer != nullptr ? 0 : kRefused;
    return true;
}

int SocketSend(SocketHandle socket, const std::uint8_t* buffer, int size)
{
    Record("SocketSend " + std::to_string(size) + " bytes", buffer, size);
    const Socket* state = OpenSocket(socket);
    const bool connected = state != nullptr && InputOf(socket, *state) != nullptr;
    int sent = connected ? size : -1;
    if (const auto scripted = Scripted("SocketSend")) {
        sent = static_cast<int>(*scripted);
    }
    if (connected && sent == size) {
        state->peer->endpoint.FrameReceived();
    }
    if (sent <= 0) {
        Failing("SocketSend", EPIPE);
    }
    return sent;
}

namespace {

int Receive(SocketHandle socket, std::uint8_t* buffer, int size)
{
    fake::IncomingStream* input = nullptr;
    if (const auto ended = ReceiveEnded("SocketReceive", socket, size, &input)) {
        return *ended;
    }
    auto& clock = Fake().tick;
    if (input->Waiting(clock) == 0 && !input->HungUp(clock)) {
        const auto next = input->NextArrival(clock);
        if (!next.has_value()) {
            // Nothing will ever come: a real receive would block for good.
            return -1;
        }
        clock = *next;
    }
    return TakeArrived(*input, buffer, size, clock);
}

}  // namespace

int SocketReceiveWithin(SocketHandle socket,
                        std::uint8_t* buffer,
                        int size,
                        std::uint32_t timeoutMs)
{
    Record("SocketReceiveWithin " + std::to_string(timeoutMs));
    if (ScriptedToFail("SocketReceiveWithin")) {
        Fake().tick += timeoutMs;
        Failing("SocketReceiveWithin", 0);
        return kNothingWithin;
    }
    const Socket* state = OpenSocket(socket);
    if (state == nullptr) {
        Failing("SocketReceiveWithin", EBADF);
        return kNothingWithin;
    }
    if (!WaitUpTo(timeoutMs, InputOf(socket, *state))) {
        Failing("SocketReceiveWithin", 0);
        return kNothingWithin;
    }
    const int count = Receive(socket, buffer, size);
    if (count <= 0) {
        Failing("SocketReceive", count == 0 ? 0 : ECONNRESET);
    }
    return count < 0 ? kReceiveFailed : count;
}

int SocketReceiveWaiting(SocketHandle socket, std::uint8_t* buffer, int size)
{
    fake::IncomingStream* input = nullptr;
    if (const auto ended = ReceiveEnded("SocketReceiveWaiting", socket, size, &input)) {
        return *ended;
    }
    return TakeArrived(*input, buffer, size, Fake().tick);
}

void SocketShutdownSend(SocketHandle /*socket*/)
{
    Record("SocketShutdownSend");
}

bool SocketClose(SocketHandle socket)
{
    Record("SocketClose");
    if (ScriptedToFail("SocketClose") || socket == kInvalidSocket) {
        Failing("SocketClose", EBADF);
        return false;
    }
    auto& state = Fake();
    Socket* open = OpenSocket(socket);
    if (open == nullptr) {
        ++state.badReleases;
        Failing("SocketClose", EBADF);
        return false;
    }
    open->open = false;
    if (open->peer != nullptr && open->peer->connection == socket) {
        open->peer->connection = kInvalidSocket;
    }
    return true;
}

}  // namespace talvex::platform
