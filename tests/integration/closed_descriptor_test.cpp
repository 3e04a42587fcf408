// A network link whose descriptor a careless host closes behind the
// library's back: the next command fails at once instead of spinning to its
// time limit. POSIX only: the descriptor is found by its peer's port.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "Talvex.h"
#include "controller.h"
#include "out_params.h"
#include "stopwatch.h"

namespace talvex::test {
namespace {

using std::chrono_literals::operator""ms;

// The lowest descriptor connected to 127.0.0.1:port, or -1: the host's side
// of the link, as the controller's own sockets have that port locally.
int ConnectedTo(std::uint16_t port)
{
    for (int fd = 3; fd < 1024; ++fd) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        // NOLINTNEXTLINE(*-reinterpret-cast): the sockets API takes the generic address type.
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
            peer.sin_family == AF_INET && ntohs(peer.sin_port) == port) {
            return fd;
        }
    }
    return -1;
}

// A call on the link, with the out-parameters it may write.
struct CallOnLink {
    const char* name;
    int (*call)(OutParams& outs, int handle);
    friend void PrintTo(const CallOnLink& row, std::ostream* out) { *out << row.name; }
};

const CallOnLink kCalls[] = {
    {"SetRelay", [](OutParams& o, int h) { return SetRelay(o.Addr(), 1, o.Flags(), h); }},
    {"GetActiveData",
     [](OutParams& o, int h) {
         return GetActiveData(o.Buffer("Data", TALVEX_ACTIVE_DATA_NET_SIZE), o.Int("DataLength", 7),
                              h);
     }},
};

class ClosedDescriptor : public ::testing::TestWithParam<CallOnLink> {};

TEST_P(ClosedDescriptor, CallFailsAtOnceWith48WritingNothing)
{
    Controller controller(Medium::kTcp);
    const int handle = controller.OpenAnswered();
    EXPECT_EQ(controller.Peer().Finish(), "");
    const int fd = ConnectedTo(controller.Tcp().Port());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(close(fd), 0);

    OutParams outs;
    const Stopwatch stopwatch;
    EXPECT_EQ(GetParam().call(outs, handle), ERR_COMM);
    EXPECT_LT(stopwatch.Elapsed(), 500ms) << "not after the 1 s limit without a byte";
    EXPECT_EQ(outs.Changed(), std::vector<std::string>{});

    // The library will close the number again: let it close a descriptor of
    // this test's own, not one that someone else opened since.
    const int placeholder = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(placeholder, fd);
    EXPECT_EQ(controller.Close(), RESULT_OK);
}

INSTANTIATE_TEST_SUITE_P(Calls,
                         ClosedDescriptor,
                         ::testing::ValuesIn(kCalls),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvex::test
