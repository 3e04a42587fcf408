/*
 * Queues traffic and events under a mutex for one worker thread, which is the only one to call the
 * decoders once it runs. Passed, End and Event append items and wake Run, which takes the whole
 * queue at once and hands each item to Handle, so the order of arrival is kept. Between batches
 * Run ticks the decoders, waking for their next deadline even when nothing arrives.
 */
#include "spy/decode_thread.h"

namespace talvex::spy {

DecodeThread::DecodeThread(TrafficSink& sink, Clock::duration gap)
    : sink_(sink), decoders_(sink, gap), thread_([this] { Run(); })
{
}

DecodeThread::~DecodeThread()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void DecodeThread::Passed(int session,
                          Direction direction,
                          std::span<const std::uint8_t> bytes,
                          Clock::time_point now)
{
    {
        const std::lock_guard lock(mutex_);
        // The count covers queued bytes only, as Run resets it on taking the queue. With 4194000
        // waiting, 400 more would make 4194400, above 4194304, so that chunk is skipped whole.
        if (waitingBytes_ + bytes.size() > kMostWaiting) {
            skippedBytes_ += bytes.size();
            return;
        }
        // The skipped total goes in ahead of the next accepted chunk, which puts the notice where
        // the gap lies.
        if (skippedBytes_ > 0) {
            items_.push_back({Item::Kind::kSkipped, 0, direction, now, {}, {}, skippedBytes_});
            skippedBytes_ = 0;
        }
        waitingBytes_ += bytes.size();
        items_.push_back(
            {Item::Kind::kBytes, session, direction, now, {bytes.begin(), bytes.end()}, {}, 0});
    }
    wake_.notify_one();
}

void DecodeThread::End(int session, Clock::time_point now)
{
    Push({Item::Kind::kEnd, session, Direction::kToController, now, {}, {}, 0});
}

void DecodeThread::Event(SpyEvent event)
{
    const Clock::time_point time = event.time;
    Push({Item::Kind::kEvent, 0, Direction::kToController, time, {}, std::move(event), 0});
}

void DecodeThread::Push(Item item)
{
    {
        const std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
    }
    wake_.notify_one();
}

void DecodeThread::Run()
{
    std::unique_lock lock(mutex_);
    while (true) {
        const tools::Deadline due = decoders_.NextDeadline();
        const auto ready = [this] { return stopping_ || !items_.empty(); };
        if (due) {
            wake_.wait_until(lock, *due, ready);
        } else {
            wake_.wait(lock, ready);
        }
        std::deque<Item> batch;
        batch.swap(items_);
        waitingBytes_ = 0;
        const bool stopping = stopping_;
        // Decoding runs unlocked, so callers wait for the swap at most, not for the sink.
        lock.unlock();
        for (Item& item : batch) {
            Handle(item);
        }
        const Clock::time_point now = Clock::now();
        decoders_.Tick(now);
        // A last batch with items in it takes one more round; sessions are ended only once the
        // queue is found empty.
        if (stopping && batch.empty()) {
            decoders_.EndAll(now);
            return;
        }
        lock.lock();
    }
}

void DecodeThread::Handle(Item& item)
{
    switch (item.kind) {
        case Item::Kind::kBytes:
            decoders_.Passed(item.session, item.direction, item.bytes, item.time);
            break;
        case Item::Kind::kEnd:
            decoders_.End(item.session, item.time);
            break;
        case Item::Kind::kEvent:
            sink_.Event(item.event);
            break;
        case Item::Kind::kSkipped:
            sink_.Event({item.time, 0, "not decoded",
                         std::to_string(item.skipped) +
                             " bytes forwarded but not decoded: the decoder fell behind"});
            break;
    }
}

}  // namespace talvex::spy
