// TCP sockets through Winsock. Winsock counts WSAStartup and WSACleanup
// itself, so the start-up balance needs no count of ours.
#include <winsock2.h>

#include <cstring>

#include "platform/os_error.h"
#include "platform/platform.h"

namespace talvex::platform {
namespace {

static_assert(kInvalidSocket == INVALID_SOCKET);

SOCKET ToSocket(SocketHandle socket)
{
    return static_cast<SOCKET>(socket);
}

// Has to run straight after the failed call, before another Winsock call can replace the thread's
// error.
void KeepSocketError()
{
    SetLastOsError(WSAGetLastError());
}

// A Winsock fd_set is a counted array, so a set of one socket never
// overflows, whatever the socket's value.
bool WaitFor(SocketHandle socket, std::uint32_t timeoutMs, bool writable)
{
    fd_set set{};
    set.fd_count = 1;
    set.fd_array[0] = ToSocket(socket);
    timeval limit{};
    // 1500 ms becomes 1 s and 500000 us; the microsecond part stays below one second.
    limit.tv_sec = static_cast<long>(timeoutMs / 1000);
    limit.tv_usec = static_cast<long>(timeoutMs % 1000 * 1000);
    // Winsock ignores the first argument, so 0 will do. The socket goes into just one of the two
    // sets, depending on the direction.
    const int ready =
        select(0, writable ? nullptr : &set, writable ? &set : nullptr, nullptr, &limit);
    if (ready == 0) {
        // A time-out and a failed select both return false; the error 0 is what tells the time-out
        // apart.
        SetLastOsError(0);
    } else if (ready < 0) {
        KeepSocketError();
    }
    return ready > 0;
}

}  // namespace

void SocketStartup()
{
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 0), &data);
}

void SocketCleanup()
{
    WSACleanup();
}

SocketHandle SocketCreate()
{
    const SOCKET created = socket(AF_INET, SOCK_STREAM, 0);
    if (created == INVALID_SOCKET) {
        KeepSocketError();
    }
    return static_cast<SocketHandle>(created);
}

void SocketSetBlocking(SocketHandle socket, bool blocking)
{
    // FIONBIO has the opposite sense of the parameter: nonzero turns blocking off.
    u_long nonBlocking = blocking ? 0 : 1;
    ioctlsocket(ToSocket(socket), FIONBIO, &nonBlocking);
}

void SocketSetNoDelay(SocketHandle socket)
{
    // Without this, a small send could be held back until earlier data is acknowledged.
    const BOOL on = TRUE;
    setsockopt(ToSocket(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
               sizeof on);
}

ConnectStatus SocketConnect(SocketHandle socket, const char* addressText, std::uint16_t port)
{
    if (addressText == nullptr) {
        SetLastOsError(WSAEFAULT);
        return ConnectStatus::kFailed;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // A text that is no address gives INADDR_NONE, the broadcast address,
    // which no TCP connection reaches.
    address.sin_addr.s_addr = inet_addr(addressText);
    const auto* target = reinterpret_cast<const sockaddr*>(&address);
    // Every nonzero result counts as pending, and no error is recorded here. On a non-blocking
    // socket the usual cause is WSAEWOULDBLOCK while the handshake still runs; SO_ERROR, read by
    // SocketPendingError, can later show a failure.
    return connect(ToSocket(socket), target, sizeof address) == 0 ? ConnectStatus::kConnected
                                                                  : ConnectStatus::kPending;
}

bool IsAddressText(const char* addressText)
{
    return addressText != nullptr && (inet_addr(addressText) != INADDR_NONE ||
                                      std::strcmp(addressText, "255.255.255.255") == 0);
}

bool SocketWaitWritable(SocketHandle socket, std::uint32_t timeoutMs)
{
    return WaitFor(socket, timeoutMs, true);
}

bool SocketAwaitSend(SocketHandle socket, std::uint32_t timeoutMs, bool* bytesWaiting)
{
    // The input is looked at before the wait, so bytes that arrive during it are not reported. A
    // failed query counts as no bytes.
    u_long waiting = 0;
    *bytesWaiting = ioctlsocket(ToSocket(socket), FIONREAD, &waiting) == 0 && waiting > 0;
    return WaitFor(socket, timeoutMs, true);
}

// Does nothing: SocketReceiveWithin gets its limit with each call and waits in select.
void SocketSetReceiveWait(SocketHandle /*socket*/, std::uint32_t /*timeoutMs*/) {}

bool SocketPendingError(SocketHandle socket, int* error)
{
    int value = 0;
    int length = sizeof value;
    // The return value says whether the option could be read; the socket's own error goes to the
    // caller, 0 when there is none. Reading SO_ERROR also clears it, so a second call does not
    // repeat it.
    if (getsockopt(ToSocket(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&value),
                   &length) != 0) {
        KeepSocketError();
        return false;
    }
    *error = value;
    return true;
}

int SocketSend(SocketHandle socket, const std::uint8_t* buffer, int size)
{
    // On a non-blocking socket the count can be smaller than size, and the rest is then still
    // unsent.
    const int sent = send(ToSocket(socket), reinterpret_cast<const char*>(buffer), size, 0);
    if (sent == SOCKET_ERROR) {
        KeepSocketError();
        return -1;
    }
    return sent;
}

namespace {

int Receive(SocketHandle socket, std::uint8_t* buffer, int size)
{
    const int received = recv(ToSocket(socket), reinterpret_cast<char*>(buffer), size, 0);
    if (received == SOCKET_ERROR) {
        KeepSocketError();
        return -1;
    }
    // For a nonzero size, 0 means that the peer has ended its sending side. Setting the error to 0
    // keeps an older code from passing for the cause.
    if (received == 0) {
        SetLastOsError(0);
    }
    return received;
}

}  // namespace

int SocketReceiveWithin(SocketHandle socket,
                        std::uint8_t* buffer,
                        int size,
                        std::uint32_t timeoutMs)
{
    // Covers a time-out and a failed select alike; the last error is 0 only after the time-out.
    if (!WaitFor(socket, timeoutMs, false)) {
        return kNothingWithin;
    }
    const int received = Receive(socket, buffer, size);
    return received < 0 ? kReceiveFailed : received;
}

// FIONREAD rather than FIONBIO around the recv: one call when nothing waits,
// two per read when bytes wait, and a blocking recv of no more than what
// waits returns at once.
int SocketReceiveWaiting(SocketHandle socket, std::uint8_t* buffer, int size)
{
    u_long waiting = 0;
    // The same -1 stands for a failed query, no waiting bytes and a size of 0 or less, and this
    // path leaves the last error as it was. A peer that closed with nothing left to read also
    // shows 0 bytes here, so it gives -1 and not 0.
    if (ioctlsocket(ToSocket(socket), FIONREAD, &waiting) != 0 || waiting == 0 || size <= 0) {
        return -1;
    }
    // With 300 bytes waiting and room for 100 this asks for 100; with 40 waiting, for 40.
    // Comparing as u_long means that only a count below size is cast to int.
    const int wanted = waiting < static_cast<u_long>(size) ? static_cast<int>(waiting) : size;
    return Receive(socket, buffer, wanted);
}

void SocketShutdownSend(SocketHandle socket)
{
    // Ends one direction only: the peer sees the end of the stream after the bytes already queued,
    // and receiving still works.
    shutdown(ToSocket(socket), SD_SEND);
}

bool SocketClose(SocketHandle socket)
{
    if (closesocket(ToSocket(socket)) != 0) {
        KeepSocketError();
        return false;
    }
    return true;
}

}  // namespace talvex::platform
