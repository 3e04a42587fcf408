// The POSIX socket code on loopback: a listening socket of the test plays
// the controller's network module.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "interrupting_timer.h"
#include "platform/platform.h"

namespace talvex::platform {
namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

int Fd(SocketHandle socket)
{
    // The POSIX handle is the descriptor itself, so tests can inspect a library socket with fcntl,
    // getsockopt and poll.
    return static_cast<int>(socket);
}

// A TCP socket bound to 127.0.0.1 on a port of the system's choosing;
// listening or not.
class LoopbackPort {
public:
    explicit LoopbackPort(bool listening)
    {
        // The port is left at 0, so the kernel picks a free one at bind and getsockname reads it
        // back. Tests running side by side do not collide on a fixed number.
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            (listening && listen(fd, 4) != 0)) {
            ADD_FAILURE() << "no loopback port";
        }
        port = ntohs(address.sin_port);
    }
    ~LoopbackPort()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;

    // The peer of the next connection, or -1 after 1 s.
    int Accept() const
    {
        pollfd entry{fd, POLLIN, 0};
        // Polling first limits a connection that never comes to one second instead of blocking in
        // accept. The caller owns the returned descriptor.
        return poll(&entry, 1, 1000) == 1 ? accept4(fd, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    }

    int fd = -1;
    std::uint16_t port = 0;
};

class SocketTest : public ::testing::Test {
protected:
    void SetUp() override { SocketStartup(); }
    void TearDown() override
    {
        // Sockets are closed before SocketCleanup ends the library's socket use. Close results are
        // ignored here, as this is only tidying up.
        for (const SocketHandle socket : created) {
            SocketClose(socket);
        }
        if (peer >= 0) {
            close(peer);
        }
        SocketCleanup();
    }

    SocketHandle Create()
    {
        const SocketHandle socket = SocketCreate();
        EXPECT_NE(socket, kInvalidSocket);
        // Listed for TearDown. A test that closes such a socket behind the library's back must
        // take it off the list.
        created.push_back(socket);
        return socket;
    }

    // Connects as OpenNetLink does: non-blocking connect, wait, SO_ERROR,
    // back to blocking. Returns whether the connection was made.
    static bool ConnectLikeTheLink(SocketHandle socket, const char* address, std::uint16_t port)
    {
        SocketSetBlocking(socket, false);
        bool connected = false;
        switch (SocketConnect(socket, address, port)) {
            case ConnectStatus::kConnected:
                connected = true;
                break;
            case ConnectStatus::kPending: {
                int error = -1;
                // A refused connection also makes the socket writable, so writability alone proves
                // nothing; SO_ERROR decides. Starting `error` at -1 keeps a value that was not
                // filled in from passing as success.
                connected = SocketWaitWritable(socket, 1000) &&
                            SocketPendingError(socket, &error) && error == 0;
                break;
            }
            case ConnectStatus::kFailed:
                break;
        }
        // Reached from every case, so the socket is blocking again after a failed connect too.
        SocketSetBlocking(socket, true);
        return connected;
    }

    // A client socket connected to `listener`, and the accepted peer in `peer`.
    SocketHandle Connected(const LoopbackPort& listener)
    {
        const SocketHandle socket = Create();
        EXPECT_TRUE(ConnectLikeTheLink(socket, "127.0.0.1", listener.port));
        // The kernel completes the handshake into the listen queue, so connecting first and
        // accepting afterwards works in a single thread.
        peer = listener.Accept();
        EXPECT_GE(peer, 0);
        return socket;
    }

    std::vector<SocketHandle> created;
    // The accepted side of the connection, or -1. A test that closes it early sets it back to -1,
    // so TearDown does not close the number twice.
    int peer = -1;
};

// Whether bytes or the peer's close reach the socket within `ms`: the test's
// own wait, beside the library's calls.
bool Readable(SocketHandle socket, int ms)
{
    pollfd entry{Fd(socket), POLLIN, 0};
    // POLLIN is also reported for a close or a reset, so true does not promise that there are
    // bytes to read.
    return poll(&entry, 1, ms) == 1;
}

TEST_F(SocketTest, ConnectsToAListeningLoopbackPort)
{
    const LoopbackPort listener(true);
    const SocketHandle socket = Create();
    SocketSetBlocking(socket, false);
    const ConnectStatus status = SocketConnect(socket, "127.0.0.1", listener.port);
    // On loopback the connect may finish at once or stay pending. Both are right, and only the
    // pending case needs the wait and the error query.
    ASSERT_NE(status, ConnectStatus::kFailed);
    if (status == ConnectStatus::kPending) {
        EXPECT_TRUE(SocketWaitWritable(socket, 1000));
        int error = -1;
        EXPECT_TRUE(SocketPendingError(socket, &error));
        EXPECT_EQ(error, 0);
    }
    SocketSetBlocking(socket, true);
    EXPECT_EQ(fcntl(Fd(socket), F_GETFL) & O_NONBLOCK, 0);
    SocketSetNoDelay(socket);
    int noDelay = 0;
    socklen_t length = sizeof noDelay;
    ASSERT_EQ(getsockopt(Fd(socket), IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
    EXPECT_NE(noDelay, 0);
    peer = listener.Accept();
    EXPECT_GE(peer, 0);
}

TEST_F(SocketTest, AddressTextsReadAsInetAddrReadsThem)
{
    const LoopbackPort listener(true);
    // inet_addr returns the same value for this address as for an error, so its result alone
    // cannot decide.
    EXPECT_TRUE(IsAddressText("255.255.255.255")) << "the one address that reads as INADDR_NONE";
    for (const char* text : {"127.1", "127.0.0.01", "0x7f.0.0.1", "2130706433"}) {
        EXPECT_TRUE(IsAddressText(text)) << text;
        const SocketHandle socket = Create();
        EXPECT_TRUE(ConnectLikeTheLink(socket, text, listener.port)) << text;
        const int accepted = listener.Accept();
        EXPECT_GE(accepted, 0) << text;
        // Closed in each round, since `peer` holds just one descriptor and TearDown would not know
        // of these.
        close(accepted);
    }
}

TEST_F(SocketTest, FrameGoesOutAndReplyComesBack)
{
    const LoopbackPort listener(true);
    const SocketHandle socket = Connected(listener);
    ASSERT_GE(peer, 0);
    const std::uint8_t frame[5] = {0x05, 0x00, 0x47, 0x12, 0x34};
    EXPECT_TRUE(SocketWaitWritable(socket, 1000));
    EXPECT_EQ(SocketSend(socket, frame, 5), 5);
    std::uint8_t got[5] = {};
    // MSG_WAITALL waits for all five bytes, so a frame delivered in pieces would not give a short
    // count.
    EXPECT_EQ(recv(peer, got, 5, MSG_WAITALL), 5);
    EXPECT_EQ(std::vector<std::uint8_t>(got, got + 5), std::vector<std::uint8_t>(frame, frame + 5));

    const std::uint8_t reply[3] = {0x03, 0x00, 0x00};
    ASSERT_EQ(send(peer, reply, 3, 0), 3);
    SocketSetReceiveWait(socket, 1000);
    std::uint8_t buffer[300] = {};
    // The receive returns with the 3 bytes that are there and does not wait to fill the 300 it was
    // offered.
    EXPECT_EQ(SocketReceiveWithin(socket, buffer, 300, 1000), 3);
}

TEST_F(SocketTest, ConnectToAClosedPortNeverSucceeds)
{
    const LoopbackPort closed(false);  // bound, so nobody else takes it; not listening
    const auto start = Clock::now();
    // The refusal arrives either from the connect itself or as the pending error after the wait;
    // the helper turns both into false.
    EXPECT_FALSE(ConnectLikeTheLink(Create(), "127.0.0.1", closed.port));
    EXPECT_LT(MsSince(start), 1500);

    // A blocking connect is refused at once. The refusal was the pending
    // error, and reading it has cleared it: a wait for writability followed
    // by SO_ERROR would now look like a connection.
    const SocketHandle blocking = Create();
    EXPECT_EQ(SocketConnect(blocking, "127.0.0.1", closed.port), ConnectStatus::kFailed);
    // Must be read before the next library call, which may replace it.
    EXPECT_EQ(LastOsError(), ECONNREFUSED);
    int error = -1;
    EXPECT_TRUE(SocketPendingError(blocking, &error));
    EXPECT_EQ(error, 0);
}

struct AddressCase {
    // Becomes the end of the test's name, where gtest allows only letters, digits and underscores.
    const char* name;
    const char* text;
};

// Texts inet_addr refuses: nothing that needs a name lookup or IPv6.
const AddressCase kNotIpv4[] = {
    {"host_name", "localhost"},
    {"part_above_255", "127.0.0.256"},
    {"five_parts", "1.2.3.4.5"},
    {"trailing_dot", "127.0.0."},
    {"trailing_letter", "127.0.0.1x"},
    {"leading_space", " 127.0.0.1"},
    {"ipv6", "::1"},
    {"empty", ""},
    {"null", nullptr},
};

class AddressTest : public SocketTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(AddressTest, NeverConnects)
{
    const SocketHandle socket = Create();
    SocketSetBlocking(socket, false);
    // The text has to be refused before any connection is tried, so the port does not matter.
    EXPECT_EQ(SocketConnect(socket, GetParam().text, 80), ConnectStatus::kFailed);
    EXPECT_NE(LastOsError(), 0);
    // The check and the connect must agree: a text one refuses, the other may not accept.
    EXPECT_FALSE(IsAddressText(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(NotIpv4, AddressTest, ::testing::ValuesIn(kNotIpv4), [](const auto& info) {
    return std::string(info.param.name);
});

TEST_F(SocketTest, SendToAResetPeerFailsWithoutSigpipe)
{
    // The default action of SIGPIPE ends the process: this test only
    // finishes if the send never raises it.
    signal(SIGPIPE, SIG_DFL);
    const LoopbackPort listener(true);
    const SocketHandle socket = Connected(listener);
    ASSERT_GE(peer, 0);
    // Lingering switched on with zero seconds makes close send a reset instead of an orderly end,
    // which is what the first failing send needs.
    const linger reset{1, 0};
    ASSERT_EQ(setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
    close(peer);
    peer = -1;
    ASSERT_TRUE(Readable(socket, 1000));  // the reset arrived

    const std::uint8_t frame[5] = {0x05, 0x00, 0x47, 0x12, 0x34};
    // The first send collects the pending reset and thereby clears it. The second meets a
    // connection that is simply gone, the case in which a plain send raises SIGPIPE.
    EXPECT_EQ(SocketSend(socket, frame, 5), -1);
    EXPECT_EQ(LastOsError(), ECONNRESET);
    EXPECT_EQ(SocketSend(socket, frame, 5), -1);
    EXPECT_EQ(LastOsError(), EPIPE) << "SIGPIPE without MSG_NOSIGNAL";
}

TEST_F(SocketTest, ReceiveReturnsZeroAfterThePeerCloses)
{
    const LoopbackPort listener(true);
    const SocketHandle socket = Connected(listener);
    ASSERT_GE(peer, 0);
    close(peer);
    peer = -1;
    SocketSetReceiveWait(socket, 1000);
    const auto start = Clock::now();
    std::uint8_t buffer[300] = {};
    EXPECT_EQ(SocketReceiveWithin(socket, buffer, 300, 1000), 0);
    // An orderly end gives 0 with no error. A dead descriptor also gives 0 but leaves EBADF, so
    // callers can tell the two apart only by LastOsError.
    EXPECT_EQ(LastOsError(), 0);
    EXPECT_LT(MsSince(start), 500);
}

TEST_F(SocketTest, ReceiveWaitingTakesOnlyWhatHasArrived)
{
    const LoopbackPort listener(true);
    const SocketHandle socket = Connected(listener);
    ASSERT_GE(peer, 0);
    std::uint8_t buffer[300] = {};
    EXPECT_EQ(SocketReceiveWaiting(socket, buffer, 300), -1) << "nothing waits: no wait either";

    const std::uint8_t late[3] = {0x03, 0x00, 0x00};
    ASSERT_EQ(send(peer, late, 3, 0), 3);
    EXPECT_TRUE(Readable(socket, 1000));
    // Takes two of the three bytes; the third stays queued for the next call, and the call after
    // that finds nothing and returns -1.
    EXPECT_EQ(SocketReceiveWaiting(socket, buffer, 2), 2);
    EXPECT_EQ(SocketReceiveWaiting(socket, buffer, 300), 1);
    EXPECT_EQ(SocketReceiveWaiting(socket, buffer, 300), -1);

    close(peer);
    peer = -1;
    EXPECT_TRUE(Readable(socket, 1000));
    // With the peer gone the result is 0, no longer the -1 that means nothing has arrived yet.
    EXPECT_EQ(SocketReceiveWaiting(socket, buffer, 300), 0);
}

TEST_F(SocketTest, ReceiveWithinOnAQuietSocketTimesOut)
{
    const LoopbackPort listener(true);
    const SocketHandle socket = Connected(listener);
    SocketSetReceiveWait(socket, 200);
    std::uint8_t buffer[300] = {};
    const auto start = Clock::now();
    // A quiet line has its own result, distinct from the 0 of a closed connection, and leaves no
    // error behind.
    EXPECT_EQ(SocketReceiveWithin(socket, buffer, 300, 200), kNothingWithin);
    EXPECT_EQ(LastOsError(), 0);
    const long long elapsed = MsSince(start);
    EXPECT_GE(elapsed, 150);
    EXPECT_LT(elapsed, 1000);
}

TEST_F(SocketTest, SignalsDoNotEndAWaitEarly)
{
    const LoopbackPort listener(true);
    const SocketHandle socket = Connected(listener);
    SocketSetReceiveWait(socket, 300);
    std::uint8_t buffer[300] = {};
    const test::InterruptingTimer timer(20);
    const auto start = Clock::now();
    EXPECT_EQ(SocketReceiveWithin(socket, buffer, 300, 300), kNothingWithin);
    const long long elapsed = MsSince(start);
    // Without signals during the wait the time bounds would prove nothing. The interrupted wait
    // has to continue with what is left of its 300 ms.
    EXPECT_GE(test::InterruptingTimer::Count(), 3);
    EXPECT_GE(elapsed, 250);
    EXPECT_LT(elapsed, 1000);
}

TEST_F(SocketTest, ShutdownSendEndsThePeersReads)
{
    const LoopbackPort listener(true);
    const SocketHandle socket = Connected(listener);
    ASSERT_GE(peer, 0);
    // Ends only the sending direction. The peer's recv below blocks until that end arrives and
    // then returns 0.
    SocketShutdownSend(socket);
    std::uint8_t byte = 0;
    EXPECT_EQ(recv(peer, &byte, 1, 0), 0);
}

// A descriptor closed under the link: the wait must not report "quiet" until
// its limit, spinning, but hand the socket to a receive that ends the link.
TEST_F(SocketTest, DescriptorClosedUnderTheLinkEndsItAtOnce)
{
    const LoopbackPort listener(true);
    const SocketHandle socket = Create();
    ASSERT_TRUE(ConnectLikeTheLink(socket, "127.0.0.1", listener.port));
    // The descriptor is closed by hand below. Left on the list, its number would be closed again
    // in TearDown, when it may belong to something else.
    created.clear();
    ASSERT_EQ(close(Fd(socket)), 0);
    bool waiting = false;
    // Both waits answer true for the dead descriptor, so the caller goes on to the receive, which
    // returns 0 and names the cause.
    EXPECT_TRUE(SocketAwaitSend(socket, 3000, &waiting));
    EXPECT_TRUE(SocketWaitWritable(socket, 3000));
    std::uint8_t buffer[16] = {};
    EXPECT_EQ(SocketReceiveWithin(socket, buffer, 16, 3000), 0);
    EXPECT_EQ(LastOsError(), EBADF);
}

TEST_F(SocketTest, CloseReportsSuccessAndFailure)
{
    // SocketCreate is used directly instead of Create, so TearDown does not close the socket a
    // second time.
    const SocketHandle socket = SocketCreate();
    ASSERT_NE(socket, kInvalidSocket);
    EXPECT_TRUE(SocketClose(socket));
    EXPECT_FALSE(SocketClose(kInvalidSocket));
}

TEST(SocketInvalidHandle, EveryCallFails)
{
    std::uint8_t byte = 0;
    int error = 0;
    EXPECT_EQ(SocketConnect(kInvalidSocket, "127.0.0.1", 80), ConnectStatus::kFailed);
    EXPECT_FALSE(SocketWaitWritable(kInvalidSocket, 10));
    // Starts true, so the false checked below must have been written by the call even though it
    // fails.
    bool waiting = true;
    EXPECT_FALSE(SocketAwaitSend(kInvalidSocket, 10, &waiting));
    EXPECT_FALSE(waiting);
    EXPECT_FALSE(SocketPendingError(kInvalidSocket, &error));
    EXPECT_EQ(SocketSend(kInvalidSocket, &byte, 1), -1);
    // The invalid handle counts as quiet here, while SocketReceiveWaiting reports it as -1.
    // Neither returns the 0 that stands for a closed connection.
    EXPECT_EQ(SocketReceiveWithin(kInvalidSocket, &byte, 1, 10), kNothingWithin);
    EXPECT_EQ(SocketReceiveWaiting(kInvalidSocket, &byte, 1), -1);
    // The last four have no result to check; they only have to return.
    SocketSetBlocking(kInvalidSocket, true);
    SocketSetNoDelay(kInvalidSocket);
    SocketSetReceiveWait(kInvalidSocket, 10);
    SocketShutdownSend(kInvalidSocket);
}

}  // namespace
}  // namespace talvex::platform
