/*
 * Simulates one controller, answering command frames from its state and generating portal traffic.
 * Handle looks a frame up in the command table and checks its length before Respond reads the data
 * by position, so Respond must not be reached another way. An answer holds a reply frame, a
 * rejection or a note of what changed, and a setter gives both reply and note. RunPass turns the
 * next scenario pass into messages, counts them, and either returns them as frames or queues them
 * for the message commands to fetch.
 */
#include "sim/controller.h"

#include <algorithm>

#include "command_bytes.h"
#include "common/command_table.h"
#include "common/hex.h"
#include "frame_layout.h"
#include "sim/reply_frame.h"

namespace talvex::sim {
namespace {

using tools::CommandShape;
using tools::FindCommand;

constexpr std::uint8_t kReaderConnected = 0x80;

std::string Hex(std::span<const std::uint8_t> bytes)
{
    return tools::HexBytes(bytes);
}

std::string Hex(std::uint8_t byte)
{
    return tools::HexBytes(std::span(&byte, 1));
}

// Joins two bytes sent low byte first: 0x2C and 0x01 give 0x012C, which is 300.
std::uint16_t LowFirst(std::uint8_t low, std::uint8_t high)
{
    return static_cast<std::uint16_t>(low | (high << 8));
}

// Appends three bytes: the first counter low byte first, then only the low byte of the second.
// Counters of 300 and 260 become 2C 01 04, so the short field starts over at 256 while the stored
// counter goes on.
void AppendCounter(std::vector<std::uint8_t>& data, std::uint16_t counter16, std::uint16_t counter8)
{
    data.push_back(static_cast<std::uint8_t>(counter16 & 0xFF));
    data.push_back(static_cast<std::uint8_t>(counter16 >> 8));
    data.push_back(static_cast<std::uint8_t>(counter8 & 0xFF));
}

template <std::size_t kSize>
void CopyInto(std::array<std::uint8_t, kSize>& target, std::span<const std::uint8_t> source)
{
    // The target's size sets the count, so the source must hold at least kSize bytes; extra bytes
    // are ignored.
    std::copy_n(source.begin(), kSize, target.begin());
}

}  // namespace

Controller::Controller(const ControllerSetup& setup, Clock::time_point now)
    : clock_(now), scenario_(setup.seed)
{
    state_.address = setup.address;
    state_.info = setup.info;
    state_.readerConnected = setup.readerConnected;
}

Answer Controller::Handle(const CommandFrame& frame, Clock::time_point now)
{
    const CommandShape* shape = FindCommand(frame.command);
    if (shape == nullptr) {
        return {std::nullopt, "unknown command " + Hex(frame.command), {}};
    }
    // The data itself is passed in because the right length can depend on its content, not just on
    // the command.
    const std::size_t expected = shape->expectedLength(frame.data);
    if (frame.data.size() != expected) {
        return {std::nullopt,
                std::string(shape->name) + " with " + std::to_string(frame.data.size()) +
                    " data bytes, expected " + std::to_string(expected),
                {}};
    }
    return Respond(frame, now);
}

Answer Controller::Respond(const CommandFrame& frame, Clock::time_point now)
{
    const std::span<const std::uint8_t> data = frame.data;
    ControllerState& s = state_;
    switch (frame.command) {
        case protocol::kCmdIdentity:
            return Reply(s.info);
        case protocol::kCmdSetAddress:
            // Stored before the reply is built, so the confirmation already carries the new
            // address.
            s.address = data[0];
            return Changed("address " + Hex(s.address));
        case protocol::kCmdMode:
            s.mode = data[0];
            return Reply(std::span(&s.mode, 1), 0x00, "mode " + Hex(s.mode));
        case protocol::kCmdIrDirection:
            s.irDirection = data[0];
            return Reply(std::span(&s.irDirection, 1), 0x00,
                         "infrared direction " + Hex(s.irDirection));
        case protocol::kCmdReaderStatus: {
            const std::uint8_t connection = s.readerConnected ? kReaderConnected : 0x00;
            return Reply(std::span(&connection, 1));
        }
        case protocol::kCmdClock: {
            ClockBytes bytes{};
            CopyInto(bytes, data);
            // Six zero bytes ask for the time instead of setting it. Month 0 is no valid date, so
            // this takes no settable time away.
            if (bytes == ClockBytes{}) {
                return Reply(clock_.Read(now));
            }
            if (!clock_.Set(bytes, now)) {
                // A refused time leaves the clock running as before, and the reply shows that
                // unchanged time next to the error status.
                return Reply(clock_.Read(now), kStatusInvalidValue);
            }
            return Reply(clock_.Read(now), 0x00, "clock " + Hex(bytes));
        }
        case protocol::kCmdClearBuffer:
            queues_.Clear();
            return Changed("buffer cleared");
        case protocol::kCmdConfigure:
            CopyInto(s.config, data);
            return Changed("configuration " + Hex(s.config));
        case protocol::kCmdGetConfig:
            return Reply(s.config);
        case protocol::kCmdGetMessage:
            return MessageReply(MessageKind::kTag);
        case protocol::kCmdGetEasMessage:
            return MessageReply(MessageKind::kEas);
        case protocol::kCmdAcknowledge:
            queues_.Acknowledge();
            // The acknowledgement is accepted without a reply frame, so the change text is the
            // only trace of it in the answer.
            return {std::nullopt, {}, "acknowledged"};
        case protocol::kCmdStatistics: {
            const Statistics& t = s.statistics;
            // Three records of three bytes each, nine in all: people and items in, people and
            // items out, then tags read with EAS alarms.
            std::vector<std::uint8_t> records;
            AppendCounter(records, t.peopleIn, t.itemsIn);
            AppendCounter(records, t.peopleOut, t.itemsOut);
            AppendCounter(records, t.tagsRead, t.easAlarms);
            return Reply(records);
        }
        case protocol::kCmdClearStatistics:
            s.statistics = {};
            return Changed("statistics cleared");
        case protocol::kCmdSetReadParams: {
            ReadParameters& r = s.readParameters;
            // Bytes 0 to 4 are the values, 5 and 6 the pair, 7 the bit length, and the rest the
            // bits. The read command below joins them in the same order, so both must change
            // together; the starting values give 5 + 2 + 1 + 2 = 10 bytes.
            CopyInto(r.values, data.subspan(0, 5));
            CopyInto(r.pair, data.subspan(5, 2));
            r.bitLength = data[7];
            r.bits.assign(data.begin() + 8, data.end());
            return Changed("read parameters " + Hex(data));
        }
        case protocol::kCmdGetReadParams: {
            const ReadParameters& r = s.readParameters;
            std::vector<std::uint8_t> fields(r.values.begin(), r.values.end());
            fields.insert(fields.end(), r.pair.begin(), r.pair.end());
            fields.push_back(r.bitLength);
            fields.insert(fields.end(), r.bits.begin(), r.bits.end());
            return Reply(fields);
        }
        case protocol::kCmdSetWorkParams:
            CopyInto(s.workParameters, data);
            return Changed("work parameters " + Hex(s.workParameters));
        case protocol::kCmdGetWorkParams:
            return Reply(s.workParameters);
        case protocol::kCmdSetEasStyle:
            CopyInto(s.easWorkStyle, data);
            return Changed("EAS work style " + Hex(s.easWorkStyle));
        case protocol::kCmdGetEasStyle:
            return Reply(s.easWorkStyle);
        case protocol::kCmdSetAlarmRules:
            s.alarmRuleParam = data[0];
            CopyInto(s.alarmRules, data.subspan(1));
            return Changed("alarm rules, parameter " + Hex(s.alarmRuleParam));
        case protocol::kCmdRulesOrInventory: {
            // The length decides between two commands sharing one byte: no data reads the alarm
            // rules back, parameter first, as 1 + 124 bytes; otherwise the first byte sets the
            // inventory.
            if (data.empty()) {
                std::vector<std::uint8_t> rules{s.alarmRuleParam};
                rules.insert(rules.end(), s.alarmRules.begin(), s.alarmRules.end());
                return Reply(rules);
            }
            s.inventory = data[0];
            return Changed("inventory " + Hex(s.inventory));
        }
        case protocol::kCmdSetDocument:
            // The number sits in bytes 1 and 2, low byte first, and the text runs from byte 4 to
            // the end, so an empty text is possible.
            s.documentNumber = LowFirst(data[1], data[2]);
            s.documentText.assign(data.begin() + 4, data.end());
            return Changed("document " + std::to_string(s.documentNumber) + " text \"" +
                           std::string(s.documentText.begin(), s.documentText.end()) + "\"");
        case protocol::kCmdSetReadCount:
            s.readCount = LowFirst(data[1], data[2]);
            return Changed("read count " + std::to_string(s.readCount));
        case protocol::kCmdVoiceNotify:
            s.voice = data[1];
            return Changed("voice prompt " + Hex(s.voice));
        case protocol::kCmdRelay:
            s.relay = data[0];
            return Changed("relay " + Hex(s.relay));
        case protocol::kCmdBuzzerAndLed:
            CopyInto(s.buzzerAndLeds, data);
            return Changed("buzzer and LEDs " + Hex(s.buzzerAndLeds));
        default:
            // FindCommand knows no other byte.
            return {std::nullopt, "unknown command " + Hex(frame.command), {}};
    }
}

std::vector<std::vector<std::uint8_t>> Controller::RunPass(Clock::time_point now)
{
    const Pass pass = scenario_.Next();
    const bool swapped = (state_.irDirection & kIrSwapped) != 0;
    // Inequality of two booleans works as an exclusive or: with the swap bit set, an entering pass
    // is handled as a leaving one, and the reverse.
    const bool entering = pass.entering != swapped;
    // A zero inventory byte turns tag reading off even with a reader connected.
    const bool readTags = state_.readerConnected && state_.inventory != 0;
    PassMessages messages = MessagesFor(pass, entering, readTags, clock_.Read(now));
    // Counted before the modes part, so the statistics grow alike whether messages are sent or
    // queued.
    Count(pass, entering, messages);

    std::vector<std::vector<std::uint8_t>> frames;
    if (state_.mode == kActiveMode) {
        for (const Message& message : messages.tag) {
            // The fetch command's byte goes where a reply to a command has its status, which lets
            // the receiver tell tag messages from EAS messages.
            frames.push_back(BuildReply(state_.address, protocol::kCmdGetMessage, message));
        }
        for (const Message& message : messages.eas) {
            frames.push_back(BuildReply(state_.address, protocol::kCmdGetEasMessage, message));
        }
        return frames;
    }
    for (Message& message : messages.tag) {
        queues_.Push(MessageKind::kTag, std::move(message));
    }
    for (Message& message : messages.eas) {
        queues_.Push(MessageKind::kEas, std::move(message));
    }
    return frames;
}

Answer Controller::Reply(std::span<const std::uint8_t> data,
                         std::uint8_t status,
                         std::string change) const
{
    // The address is read from the state on each call, so a reply follows any earlier change of
    // address.
    return {BuildReply(state_.address, status, data), {}, std::move(change)};
}

Answer Controller::Changed(std::string change) const
{
    return Reply({}, 0x00, std::move(change));
}

Answer Controller::MessageReply(MessageKind kind)
{
    const Message* head = queues_.Head(kind);
    // An empty queue still gets a reply, without data and with its own status, so the host need
    // not wait for a timeout.
    return head != nullptr ? Reply(*head) : Reply({}, kStatusNoMessage);
}

void Controller::Count(const Pass& pass, bool entering, const PassMessages& messages)
{
    Statistics& t = state_.statistics;
    const auto items = static_cast<std::uint16_t>(pass.items.size());
    if (entering) {
        ++t.peopleIn;
        // The sum is made in int and cut back to 16 bits, so the counter wraps: 65535 plus 2 items
        // gives 1.
        t.itemsIn = static_cast<std::uint16_t>(t.itemsIn + items);
    } else {
        ++t.peopleOut;
        t.itemsOut = static_cast<std::uint16_t>(t.itemsOut + items);
    }
    // One tag message of each pass is left out of the count, so four messages add 3. This relies
    // on a pass having at least one tag message, even when no tags are read.
    t.tagsRead = static_cast<std::uint16_t>(t.tagsRead + messages.tag.size() - 1);
    t.easAlarms = static_cast<std::uint16_t>(t.easAlarms + messages.eas.size());
}

}  // namespace talvex::sim
