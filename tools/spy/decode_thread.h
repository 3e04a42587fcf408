// Decoding off the forwarding path: the relays hand each chunk and event
// over and go on at once; a thread of its own cuts the chunks into frames,
// describes them and prints them, in the order they were handed over.
// Chunks beyond a bound of waiting bytes are not decoded (they were
// forwarded and logged all the same); the printout says how many.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "spy/session_decoders.h"
#include "spy/traffic_record.h"

namespace talvex::spy {

class DecodeThread {
public:
    static constexpr std::size_t kMostWaiting = std::size_t{4} * 1024 * 1024;

    DecodeThread(TrafficSink& sink, Clock::duration gap);
    DecodeThread(const DecodeThread&) = delete;
    DecodeThread& operator=(const DecodeThread&) = delete;
    // Decodes what was handed over, ends the sessions still open, and stops.
    ~DecodeThread();

    void Passed(int session,
                Direction direction,
                std::span<const std::uint8_t> bytes,
                Clock::time_point now);
    void End(int session, Clock::time_point now);
    void Event(SpyEvent event);

private:
    struct Item {
        enum class Kind { kBytes, kEnd, kEvent, kSkipped } kind;
        int session;
        Direction direction;
        Clock::time_point time;
        std::vector<std::uint8_t> bytes;
        SpyEvent event;
        std::size_t skipped;
    };

    void Push(Item item);
    void Run();
    void Handle(Item& item);

    TrafficSink& sink_;
    SessionDecoders decoders_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Item> items_;
    std::size_t waitingBytes_ = 0;
    std::size_t skippedBytes_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace talvex::spy
