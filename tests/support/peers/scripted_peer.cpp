/*
 * Plays a script step by step on a worker thread while the test thread uses the library. Run
 * copies the steps and starts Play, which hands each one to PlayStep, and that drives the
 * transport. Requests and problems gather in two members guarded by lock_, the only data both
 * threads share through this class. Finish joins the worker and hands over the problems, so a test
 * calls it after its library calls to learn whether the script held.
 */
#include "scripted_peer.h"

#include <algorithm>
#include <chrono>

namespace talvex::test {
namespace {

// Far beyond the library's longest wait (about 4 s for a fixed-length reply
// on a network link), yet short enough that a broken test ends.
constexpr auto kStepLimit = std::chrono::seconds(6);

}  // namespace

int RemainingMs(Deadline deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - PeerClock::now());
    // The clamp matters because poll takes a negative timeout as no limit at all. Parts of a
    // millisecond are cut off, so 0.9 ms left becomes 0.
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

ScriptedPeer::ScriptedPeer(PeerTransport& transport) : transport_(transport) {}

ScriptedPeer::~ScriptedPeer()
{
    // Destroying a std::thread that is still joinable ends the process, and the worker uses this
    // object's members until it returns.
    Finish();
}

void ScriptedPeer::Run(const Script& script)
{
    // The problems of the earlier script are dropped here; a test that wants them calls Finish
    // itself before the next Run.
    Finish();
    // The worker owns its copy of the steps, so the caller's script may be a temporary.
    thread_ = std::thread([this, steps = script.Steps()] { Play(steps); });
}

std::string ScriptedPeer::Finish()
{
    // The join must come before the lock: the worker takes lock_ to record requests and problems,
    // and would never end if this thread held it while waiting.
    if (thread_.joinable()) {
        thread_.join();
    }
    const std::lock_guard<std::mutex> guard(lock_);
    std::string problems;
    // The swap leaves problems_ empty for the next script. requests_ is not cleared, so it grows
    // across runs.
    problems.swap(problems_);
    return problems;
}

std::vector<Bytes> ScriptedPeer::Requests() const
{
    const std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

void ScriptedPeer::Play(const std::vector<Step>& steps)
{
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // A step that could not wait for what it needed leaves the rest
        // meaningless; stopping keeps a failing test from waiting out every step.
        if (!PlayStep(steps[i], i + 1)) {
            return;
        }
    }
}

bool ScriptedPeer::PlayStep(const Step& step, std::size_t number)
{
    // Every step gets a fresh limit, so a long script may take longer than kStepLimit in total.
    const Deadline deadline = PeerClock::now() + kStepLimit;
    switch (step.kind) {
        case Step::Kind::kExpect: {
            Bytes frame;
            const bool whole = ReadFrame(&frame, deadline);
            // A frame that broke off is recorded too, so Requests can end with a partial one.
            if (!frame.empty()) {
                const std::lock_guard<std::mutex> guard(lock_);
                requests_.push_back(frame);
            }
            if (!whole) {
                Report(number, "expected request " + ToHex(step.bytes) + ", got only [" +
                                   ToHex(frame) + "] before the connection ended or time ran out");
                return false;
            }
            // A wrong request is reported but does not stop the script, so the host still gets the
            // reply that follows.
            if (frame != step.bytes) {
                Report(number, "expected request " + ToHex(step.bytes) + ", got " + ToHex(frame));
            }
            return true;
        }
        case Step::Kind::kSend:
            if (!transport_.Write(step.bytes.data(), static_cast<int>(step.bytes.size()),
                                  deadline)) {
                Report(number, "could not send " + ToHex(step.bytes));
                return false;
            }
            return true;
        case Step::Kind::kPause:
            std::this_thread::sleep_for(step.pause);
            return true;
        case Step::Kind::kAccept:
            if (!transport_.Accept(deadline)) {
                Report(number, "no connection arrived");
                return false;
            }
            return true;
        case Step::Kind::kClose:
            transport_.Close();
            return true;
        case Step::Kind::kAwaitEnd: {
            std::uint8_t byte = 0;
            // One byte is enough to tell the cases apart: below 0 the connection ended, 0 means
            // time ran out, and above 0 the host sent more.
            const int result = transport_.Read(&byte, 1, deadline);
            if (result < 0) {
                return true;
            }
            Report(number, result == 0 ? "the host kept the connection open"
                                       : "the host sent more instead of ending the connection");
            return false;
        }
    }
    return false;
}

bool ScriptedPeer::ReadFrame(Bytes* frame, Deadline deadline)
{
    std::size_t length = 1;  // until the length byte has arrived
    while (frame->size() < length) {
        std::uint8_t chunk[256];
        const int wanted = static_cast<int>(length - frame->size());
        const int count = transport_.Read(chunk, wanted, deadline);
        // What has arrived so far stays in the caller's frame, and PlayStep quotes it in its
        // report.
        if (count <= 0) {
            return false;
        }
        frame->insert(frame->end(), chunk, chunk + count);
        length = std::max<std::size_t>(frame->front(), 1);
    }
    return true;
}

void ScriptedPeer::Report(std::size_t number, const std::string& problem)
{
    const std::lock_guard<std::mutex> guard(lock_);
    // Two problems join into one line, such as "step 2: ...; step 5: ...", with steps counted from
    // 1.
    if (!problems_.empty()) {
        problems_ += "; ";
    }
    problems_ += "step " + std::to_string(number) + ": " + problem;
}

}  // namespace talvex::test
