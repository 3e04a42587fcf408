/*
 * Keeps two bounded queues and remembers in reported_ which one was read last. While reported_ is
 * set, the front of that queue is the message that Head showed, so Acknowledge can pop it without
 * looking.
 */
#include "sim/message_queues.h"

namespace talvex::sim {

void MessageQueues::Push(MessageKind kind, Message message)
{
    std::deque<Message>& queue = Queue(kind);
    if (queue.size() == kCapacity) {
        queue.pop_front();
        if (reported_ == kind) {
            // The reported message is gone; an acknowledgement must not take its successor.
            reported_.reset();
        }
    }
    queue.push_back(std::move(message));
}

const Message* MessageQueues::Head(MessageKind kind)
{
    std::deque<Message>& queue = Queue(kind);
    if (queue.empty()) {
        // This also forgets a message of the other kind reported earlier, so an acknowledgement
        // after an empty answer removes nothing.
        reported_.reset();
        return nullptr;
    }
    reported_ = kind;
    return &queue.front();
}

void MessageQueues::Acknowledge()
{
    if (reported_) {
        Queue(*reported_).pop_front();
        reported_.reset();
    }
}

void MessageQueues::Clear()
{
    for (std::deque<Message>& queue : queues_) {
        queue.clear();
    }
    reported_.reset();
}

std::deque<Message>& MessageQueues::Queue(MessageKind kind)
{
    return queues_[static_cast<std::size_t>(kind)];
}

}  // namespace talvex::sim
