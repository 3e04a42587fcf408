#include "answering_peer.h"

#include <chrono>
#include <cstring>

namespace talvex::bench {
namespace {

// How long one wait for a request may last before the stop flag is looked
// at again. Answers never wait for it: a request ends the wait at once.
constexpr auto kPollSlice = std::chrono::milliseconds(20);

constexpr int kCommandByte = 2;

}  // namespace

AnsweringPeer::AnsweringPeer(test::PeerTransport& transport, const std::vector<Answer>& answers)
    : transport_(transport)
{
    for (const auto& [command, reply] : answers) {
        replies_[command] = reply;
    }
    thread_ = std::thread([this] { Serve(); });
}

AnsweringPeer::~AnsweringPeer()
{
    stop_ = true;
    thread_.join();
}

void AnsweringPeer::Serve()
{
    // A request frame is at most 255 bytes; its first byte is its length.
    std::uint8_t frames[512];
    int held = 0;
    while (!stop_) {
        const test::Deadline deadline = test::PeerClock::now() + kPollSlice;
        const int count =
            transport_.Read(frames + held, static_cast<int>(sizeof frames) - held, deadline);
        if (count < 0) {
            transport_.Close();
            transport_.Accept(deadline);
            held = 0;
            continue;
        }
        held += count;
        AnswerFrames(frames, &held);
    }
}

// Answers every whole frame at the front of `frames` and keeps the rest.
void AnsweringPeer::AnswerFrames(std::uint8_t* frames, int* held)
{
    for (;;) {
        const int length = *held > 0 && frames[0] > 0 ? frames[0] : 1;
        if (*held < length) {
            return;
        }
        if (length > kCommandByte) {
            const Bytes& reply = replies_[frames[kCommandByte]];
            if (!reply.empty()) {
                transport_.Write(reply.data(), static_cast<int>(reply.size()),
                                 test::PeerClock::now() + kPollSlice);
            }
        }
        *held -= length;
        std::memmove(frames, frames + length, static_cast<std::size_t>(*held));
    }
}

}  // namespace talvex::bench
