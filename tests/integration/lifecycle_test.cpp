// Opening and closing links: which slot a link gets, what a failed open
// leaves behind, and what a closed handle still answers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Talvex.h"
#include "controller.h"
#include "export_cases.h"
#include "frames.h"
#include "stopwatch.h"

namespace talvex::test {
namespace {

using std::chrono_literals::operator""ms;

// Opens and closes links over both media and checks the slot numbers that come back, which serial
// and network links share. Controller stands for one simulated device and the link opened to it,
// and OpenAnswered returns the handle, which is the slot number. The tests expect exact numbers
// such as 1, 2 and 3, so they need an empty slot table at the start and links that are gone when
// their Controller goes out of scope.
constexpr unsigned char kAddressBeforeOpen = 0x33;

class LinkLifecycle : public ::testing::TestWithParam<Medium> {};

#ifndef _WIN32  // over a pseudo-terminal only (controller.h)
// Every network link here has the address text 127.0.0.1, and a second one
// would replace the first: one network link among serial ones.
TEST(Slots, OpenCallsTakeTheLowestFreeSlot)
{
    Controller serial1(Medium::kPty);
    Controller net(Medium::kTcp);
    Controller serial2(Medium::kPty);
    EXPECT_EQ(serial1.OpenAnswered(), 1);
    EXPECT_EQ(net.OpenAnswered(), 2);
    EXPECT_EQ(serial2.OpenAnswered(), 3);

    // Freeing the middle slot tells the lowest free slot apart from the next unused one: the new
    // link must get 2, not 4. It also means that the network link opened further down has no
    // earlier one to replace.
    EXPECT_EQ(net.Close(), RESULT_OK);
    Controller intoTheGap(Medium::kPty);
    EXPECT_EQ(intoTheGap.OpenAnswered(), 2) << "slots 1 and 3 are taken";
    EXPECT_EQ(serial1.Close(), RESULT_OK);
    Controller intoTheFirst(Medium::kTcp);
    EXPECT_EQ(intoTheFirst.OpenAnswered(), 1);
    intoTheGap.ExpectWorks();
    serial2.ExpectWorks();
}
#endif

// Nothing at the address: no such device, or no listener on the port.
int OpenWhereNothingIs([[maybe_unused]] Controller& controller, unsigned char* address, int* handle)
{
#ifndef _WIN32
    if (controller.GetMedium() == Medium::kPty) {
        // A name built from this device's own path with a suffix, so the open fails on the name
        // and the real device is never touched.
        const std::string missing = controller.Pty().DevicePath() + "-missing";
        return OpenComPortByName(missing.c_str(), address, handle);
    }
#endif
    return OpenNetPort(ClosedLoopbackPort(), "127.0.0.1", address, handle);
}

TEST_P(LinkLifecycle, FailedOpenLeavesNoLinkBehind)
{
    struct Attempt {
        const char* name;
        bool probeCutOff;
    };
    // The two rows fail at different stages: in the first there is nothing to open, in the second
    // the connection is made and lost during the probe, when a half-open link could be left in a
    // slot.
    const Attempt attempts[] = {
        {"nothing_at_the_address", false},
        {"probe_cut_off_by_the_controller", true},
    };
    for (const Attempt& attempt : attempts) {
        SCOPED_TRACE(attempt.name);
        Controller failing(GetParam());
        unsigned char address = kAddressBeforeOpen;
        // Starts at 7 so that the -1 checked below must have been written by the failed open.
        int handle = 7;
        const Stopwatch stopwatch;
        int result = 0;
        if (attempt.probeCutOff) {
            // The probe carries the caller's address, here 0x33. A value other than 0x00 shows
            // both that it is sent as given and that failure leaves the variable alone.
            failing.Peer().Run(Script().Expect(Request(kAddressBeforeOpen, 'G')).Close());
            result = failing.Open(&address, &handle);
        } else {
            result = OpenWhereNothingIs(failing, &address, &handle);
        }
        EXPECT_EQ(result, ERR_COMM);
        // Less than the 2 s reply limit, so a lost connection must end the open early and not run
        // into that limit.
        EXPECT_LT(stopwatch.Elapsed(), 1500ms);
        EXPECT_EQ(handle, -1);
        EXPECT_EQ(address, kAddressBeforeOpen);
        EXPECT_EQ(failing.Peer().Finish(), "");

        // Opened while `failing` still exists, so slot 1 can only be free if the library itself
        // gave it up. This link must be gone in turn before the second row, which expects slot 1
        // again.
        Controller next(GetParam());
        EXPECT_EQ(next.OpenAnswered(), 1) << "the failed open must leave slot 1 empty";
    }
}

TEST_P(LinkLifecycle, ProbeAnsweredFromAnotherAddressWritesThatAddressBack)
{
    Controller controller(GetParam());
    // The probe asks for address 0x00 and the answer comes from 0x2A. The open accepts it and
    // hands back the answering address for the caller's later commands.
    controller.Peer().Run(Script().AnswerProbe(0x00, 0x2A));
    unsigned char address = 0x00;
    int handle = -1;
    EXPECT_EQ(controller.Open(&address, &handle), RESULT_OK);
    EXPECT_EQ(address, 0x2A);
    EXPECT_EQ(handle, 1);
    EXPECT_EQ(controller.Peer().Finish(), "");
}

TEST_P(LinkLifecycle, ClosedHandleAnswers55FromEveryExportAndWritesNothing)
{
    Controller controller(GetParam());
    const int handle = controller.OpenAnswered();
    ASSERT_EQ(controller.Close(), RESULT_OK);

    // The export table is used here only for its calls; no script runs, because a closed handle
    // must be refused without any traffic.
    for (const ExportCase& row : ExportCases()) {
        OutParams outs;
        EXPECT_EQ(row.call(outs, handle), ERR_INVALID_HANDLE) << row.name;
        EXPECT_EQ(outs.Changed(), std::vector<std::string>{}) << row.name;
    }
    unsigned char data[TALVEX_ACTIVE_DATA_NET_SIZE] = {};
    // A length of 7 going in must still be 7 afterwards; a call that reported no data would have
    // set it to 0.
    int length = 7;
    EXPECT_EQ(GetActiveData(data, &length, handle), ERR_INVALID_HANDLE);
    EXPECT_EQ(length, 7);
    // The close calls report an empty slot as ERR_COMM, unlike the commands above, which report
    // ERR_INVALID_HANDLE.
    EXPECT_EQ(CloseSpecComPort(handle), ERR_COMM) << "the slot is empty";
    EXPECT_EQ(CloseNetPort(handle), ERR_COMM) << "the slot is empty";
}

INSTANTIATE_TEST_SUITE_P(Media,
                         LinkLifecycle,
                         ::testing::ValuesIn(kMedia),
                         [](const ::testing::TestParamInfo<Medium>& info) {
                             return MediumName(info.param);
                         });

// Each close call closes links of its own medium only.
TEST(CloseCalls, CloseSpecComPortRefusesANetworkLink)
{
    Controller net(Medium::kTcp);
    const int handle = net.OpenAnswered();
    EXPECT_EQ(CloseSpecComPort(handle), ERR_COMM);
    // The refusal alone is not enough: the link must still carry a command afterwards.
    net.ExpectWorks();
}

#ifndef _WIN32  // over a pseudo-terminal only (controller.h)
TEST(CloseCalls, CloseNetPortRefusesASerialLink)
{
    Controller serial(Medium::kPty);
    const int handle = serial.OpenAnswered();
    EXPECT_EQ(CloseNetPort(handle), ERR_COMM);
    serial.ExpectWorks();
}

TEST(CloseCalls, CloseComPortClosesEverySerialLinkAndNoNetworkLink)
{
    Controller serial1(Medium::kPty);
    Controller net(Medium::kTcp);
    Controller serial2(Medium::kPty);
    ASSERT_EQ(serial1.OpenAnswered(), 1);
    ASSERT_EQ(net.OpenAnswered(), 2);
    ASSERT_EQ(serial2.OpenAnswered(), 3);

    EXPECT_EQ(CloseComPort(), RESULT_OK);
    // CloseComPort ended these links without going through their Controllers, so each is told that
    // its link is gone. The slots may be reused, and a later close by handle could hit another
    // link.
    serial1.Forget();
    serial2.Forget();
    for (const int closed : {1, 3}) {
        unsigned char address = 0x00;
        unsigned char flags = kUnwritten;
        EXPECT_EQ(SetRelay(&address, 1, &flags, closed), ERR_INVALID_HANDLE) << closed;
    }
    net.ExpectWorks();
    // Having nothing to close counts as success, and the network link in slot 2 must survive this
    // second call too.
    EXPECT_EQ(CloseComPort(), RESULT_OK) << "no serial link left";
    net.ExpectWorks();
}
#endif

}  // namespace
}  // namespace talvex::test
