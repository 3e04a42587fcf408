#include "portal/portal_messages.h"

#include <Talvex.h>

#include <array>

#include "crc16.h"

namespace talvex::gateway {

namespace {

// The status code of a reply that carries a message; 1 says the queue is empty.
constexpr std::uint8_t kStatusMessage = 0;

std::vector<std::uint8_t> Slice(const std::uint8_t* data, std::size_t from, std::size_t to)
{
    return from >= to ? std::vector<std::uint8_t>()
                      : std::vector<std::uint8_t>(data + from, data + to);
}

}  // namespace

std::vector<std::uint8_t> ReplyFrame(std::uint8_t address,
                                     std::uint8_t code,
                                     std::uint8_t flags,
                                     const std::uint8_t* data,
                                     std::size_t length)
{
    std::vector<std::uint8_t> frame;
    frame.reserve(length + 5);
    frame.push_back(static_cast<std::uint8_t>(length + 5));
    frame.push_back(address);
    frame.push_back(static_cast<std::uint8_t>((flags << 4) | (code & 0x0F)));
    frame.insert(frame.end(), data, data + length);
    const std::uint16_t crc = protocol::Crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

namespace {

// GetEASMessage and GetChannelMessage take the same arguments.
using MessageExport =
    int(unsigned char*, unsigned char*, unsigned char*, unsigned char*, unsigned char*, int);

// One message request; `read` gives the kind and fields of a message's data.
template <typename Read>
FetchResult Fetch(MessageExport* call, int handle, std::uint8_t address, Read read)
{
    unsigned char replyAddress = address;
    std::array<unsigned char, TALVEX_CHANNEL_DATA_SIZE> data{};
    static_assert(TALVEX_CHANNEL_DATA_SIZE >= TALVEX_EAS_DATA_SIZE);
    unsigned char length = 0;
    unsigned char code = 0;
    unsigned char flags = 0;
    FetchResult fetched;
    fetched.result = call(&replyAddress, data.data(), &length, &code, &flags, handle);
    if (fetched.result != RESULT_OK || code != kStatusMessage) {
        return fetched;
    }
    FetchedMessage message;
    message.raw = ReplyFrame(replyAddress, code, flags, data.data(), length);
    message.fields["status_flags"] = flags;
    read(message, data.data(), std::size_t{length});
    fetched.message = std::move(message);
    return fetched;
}

}  // namespace

FetchResult FetchEasMessage(int handle, std::uint8_t address)
{
    return Fetch(GetEASMessage, handle, address,
                 [](FetchedMessage& message, const std::uint8_t* data, std::size_t length) {
                     message.kind = EventKind::kEas;
                     message.fields["eas"] = HexText(Slice(data, 0, length));
                 });
}

FetchResult FetchQueueMessage(int handle, std::uint8_t address, MessageSource source)
{
    // GetChannelMessage sends the same request as GetTagMessage and also
    // reports the status code, which tells an empty queue from a message.
    return Fetch(GetChannelMessage, handle, address,
                 [source](FetchedMessage& message, const std::uint8_t* data, std::size_t length) {
                     if (source == MessageSource::kChannel) {
                         message.kind = EventKind::kChannel;
                         message.fields["channel"] = HexText(Slice(data, 0, length));
                         return;
                     }
                     // Head (6 bytes), the flag, then the tag data when the flag is set.
                     message.kind = EventKind::kTag;
                     constexpr std::size_t kHead = TALVEX_TAG_HEAD_SIZE;
                     message.fields["head"] = HexText(Slice(data, 0, std::min(kHead, length)));
                     const bool hasTag = length > kHead && data[kHead] != 0;
                     message.fields["tag"] = hasTag ? HexText(Slice(data, kHead + 1, length)) : "";
                 });
}

}  // namespace talvex::gateway
