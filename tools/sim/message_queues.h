// The controller's buffer: one queue of channel and tag messages ('C') and
// one of EAS messages ('L'). Reading shows the oldest message; only the
// acknowledgement removes it, so a host that lost a reply reads it again.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace talvex::sim {

enum class MessageKind { kTag = 0, kEas = 1 };

using Message = std::vector<std::uint8_t>;

class MessageQueues {
public:
    // Each queue keeps the newest kCapacity messages.
    static constexpr std::size_t kCapacity = 256;

    void Push(MessageKind kind, Message message);

    // The oldest message of that kind, or nullptr; the acknowledgement that
    // follows removes it.
    const Message* Head(MessageKind kind);

    // Removes the message that the latest Head reported, if any.
    void Acknowledge();

    void Clear();

private:
    std::deque<Message>& Queue(MessageKind kind);

    std::array<std::deque<Message>, 2> queues_;
    std::optional<MessageKind> reported_;
};

}  // namespace talvex::sim
