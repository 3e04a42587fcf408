// GetLastErrorDetail and the trace function on real media: the sentence of
// each way an exchange fails, one record per thread, and the exact bytes of
// one exchange as the trace function sees them.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Talvex.h"
#include "controller.h"
#include "frames.h"

namespace talvex::test {
namespace {

// Scripts the controller's side of a GetWorkParameter exchange, makes the call and compares the
// result with the sentence recorded for the failure. Run starts the peer's script before the call,
// because the call blocks until it has a reply or gives up; Finish comes after it, and an empty
// string means the script went as written. The record belongs to the calling thread and is cleared
// by its next successful command, so Detail has to run on the thread that failed, before it makes
// another call.
std::string Detail()
{
    char text[256];
    GetLastErrorDetail(text, sizeof text);
    return text;
}

// Only the result is returned; the out-parameters are dropped, since these tests look at the
// failure record and the trace. The address is 0x00 on each call, which is what makes the request
// equal kRequest.
int WorkParameters(int handle)
{
    unsigned char address = 0x00;
    unsigned char params[4] = {};
    unsigned char flags = 0;
    return GetWorkParameter(&address, &params[0], &params[1], &params[2], &params[3], &flags,
                            handle);
}

const Bytes kRequest = Request(0x00, 0x6B);

// A 12-byte reply to GetWorkParameter.
Bytes WorkReply(std::uint8_t status = 0x00)
{
    // A reply without data is 5 bytes long, so the seven data bytes here make it 12, the figure
    // that the expected sentences quote.
    return Reply(0x01, status, {1, 2, 3, 4, 5, 6, 7});
}

Bytes FirstBytes(const Bytes& bytes, std::size_t count)
{
    // The count must not exceed the size of the bytes, or the end iterator runs past them; the one
    // use takes 3 of 12.
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count)};
}

// Twenty bytes of line noise, the first read as a length byte of 165, then
// a whole reply.
Bytes NoiseThenReply()
{
    Bytes bytes{0xA5};
    // resize keeps the 0xA5 and appends nineteen 0xEE bytes. With the 12-byte reply after them
    // that makes 32, the total in the expected sentence.
    bytes.resize(20, 0xEE);
    const Bytes reply = WorkReply();
    bytes.insert(bytes.end(), reply.begin(), reply.end());
    return bytes;
}

struct ExchangeFailure {
    const char* name;
    Script script;
    int result;
    const char* detail;
};

class FailureDetail : public ::testing::TestWithParam<Medium> {};

TEST_P(FailureDetail, EachWayAnExchangeFailsHasItsSentenceAndTheNextCallClearsIt)
{
    // The rows go from no reply at all to a whole, valid one that reports an error. In the last
    // row status 0x93 comes back as result 3, so the high half of the byte does not reach the
    // result.
    const ExchangeFailure failures[] = {
        {"silent_controller", Script().Expect(kRequest), ERR_COMM,
         "no reply: no byte within 1000 ms"},
        {"reply_that_stops", Script().Expect(kRequest).Send(FirstBytes(WorkReply(), 3)), ERR_COMM,
         "reply incomplete after 2000 ms: 3 of 12 bytes"},
        {"noise_before_a_frame", Script().Expect(kRequest).Send(NoiseThenReply()), ERR_COMM,
         "no frame in 32 bytes received within 2000 ms: 20 bytes of noise came before a whole "
         "12-byte frame"},
        {"bad_crc", Script().Exchange(kRequest, Corrupt(WorkReply(), -1)), ERR_CRC,
         "the reply's CRC does not check (12 bytes)"},
        {"status_reply", Script().Exchange(kRequest, WorkReply(0x93)), 3,
         "the controller answered with status 3"},
    };
    Controller controller(GetParam());
    const int handle = controller.OpenAnswered();
    for (const ExchangeFailure& failure : failures) {
        SCOPED_TRACE(failure.name);
        controller.Peer().Run(failure.script);
        EXPECT_EQ(WorkParameters(handle), failure.result);
        EXPECT_EQ(Detail(), failure.detail);
        // Without a buffer the call still returns the system's error number. It is 0 here because
        // the exchange failed, not a system call.
        EXPECT_EQ(GetLastErrorDetail(nullptr, 0), 0);
        EXPECT_EQ(controller.Peer().Finish(), "");

        // A good exchange over the same handle shows two things: the failure did not close the
        // link, and success empties the record, so the next row cannot pass on an old sentence.
        controller.Peer().Run(Script().Exchange(kRequest, WorkReply()));
        EXPECT_EQ(WorkParameters(handle), RESULT_OK);
        EXPECT_EQ(Detail(), "");
        EXPECT_EQ(controller.Peer().Finish(), "");
    }
}

TEST_P(FailureDetail, EachThreadSeesItsOwnFailure)
{
    Controller silent(GetParam());
    const int silentHandle = silent.OpenAnswered();
    silent.Peer().Run(Script().Expect(kRequest));
    // The test opens one link only, so slot 200 is empty and the second thread fails without any
    // exchange.
    constexpr int kEmptySlot = 200;

    // Both calls fail before either thread reads its detail.
    std::atomic<int> failed{0};
    // The second thread fails at once while the first waits out its 1000 ms, so the counter holds
    // both back until both failures are recorded. With one shared record, the later failure would
    // then overwrite the earlier and one thread would read the wrong sentence. The count goes up
    // whatever the result, so an unexpected success cannot leave the other thread spinning.
    const auto failAndRead = [&failed](int handle, int* result, std::string* detail) {
        *result = WorkParameters(handle);
        ++failed;
        while (failed.load() < 2) {
            std::this_thread::yield();
        }
        *detail = Detail();
    };
    int silentResult = 0;
    int emptyResult = 0;
    std::string silentDetail;
    std::string emptyDetail;
    std::thread first(failAndRead, silentHandle, &silentResult, &silentDetail);
    std::thread second(failAndRead, kEmptySlot, &emptyResult, &emptyDetail);
    // The threads write through pointers to this function's locals, so both must be joined before
    // the results are read.
    first.join();
    second.join();
    EXPECT_EQ(silentResult, ERR_COMM);
    EXPECT_EQ(silentDetail, "no reply: no byte within 1000 ms");
    EXPECT_EQ(emptyResult, ERR_INVALID_HANDLE);
    EXPECT_EQ(emptyDetail, "handle 200 names no open link");
    EXPECT_EQ(Detail(), "") << "the main thread made no failing call";
    EXPECT_EQ(silent.Peer().Finish(), "");
}

struct Traced {
    int handle;
    int event;
    Bytes bytes;
};

void Collect(void* context, int portHandle, int event, const unsigned char* bytes, int length)
{
    // The bytes are copied into the vector, so the later checks do not depend on how long the
    // library keeps its buffer.
    static_cast<std::vector<Traced>*>(context)->push_back(
        {portHandle, event, Bytes(bytes, bytes + length)});
}

TEST_P(FailureDetail, TraceShowsTheExactRequestAndReplyThenANoteOnFailure)
{
    Controller controller(GetParam());
    const int handle = controller.OpenAnswered();
    std::vector<Traced> seen;
    // Set after the open, so the probe is not among the events, and removed again before `seen`
    // goes out of scope, since the library holds a pointer to it.
    SetTraceFunction(Collect, &seen);
    controller.Peer().Run(Script().Exchange(kRequest, WorkReply()));
    EXPECT_EQ(WorkParameters(handle), RESULT_OK);
    controller.Peer().Run(Script().Expect(kRequest));
    EXPECT_EQ(WorkParameters(handle), ERR_COMM);
    SetTraceFunction(nullptr, nullptr);
    EXPECT_EQ(controller.Peer().Finish(), "");

    // Four is the least possible: the first request, one chunk of its reply, the second request
    // and the note. The fixed indexes below rely on it.
    ASSERT_GE(seen.size(), 4U);
    EXPECT_EQ(seen.front().event, TALVEX_TRACE_SENT);
    EXPECT_EQ(seen.front().bytes, kRequest);
    Bytes received;
    std::size_t next = 1;
    // A reply may arrive in several chunks, so they are joined before comparing. With two chunks
    // they sit at 1 and 2, `next` stops at 3, and the trace must hold exactly 5 events.
    for (; next < seen.size() && seen[next].event == TALVEX_TRACE_RECEIVED; ++next) {
        EXPECT_FALSE(seen[next].bytes.empty());
        received.insert(received.end(), seen[next].bytes.begin(), seen[next].bytes.end());
    }
    EXPECT_EQ(received, WorkReply()) << "the chunks make up the reply";
    ASSERT_EQ(seen.size(), next + 2);
    EXPECT_EQ(seen[next].event, TALVEX_TRACE_SENT);
    EXPECT_EQ(seen[next].bytes, kRequest);
    EXPECT_EQ(seen[next + 1].event, TALVEX_TRACE_NOTE);
    const std::string note(seen[next + 1].bytes.begin(), seen[next + 1].bytes.end());
    EXPECT_EQ(note, "no reply: no byte within 1000 ms");
    for (const Traced& traced : seen) {
        EXPECT_EQ(traced.handle, handle);
    }
}

INSTANTIATE_TEST_SUITE_P(Media, FailureDetail, ::testing::ValuesIn(kMedia), [](const auto& info) {
    return MediumName(info.param);
});

}  // namespace
}  // namespace talvex::test
