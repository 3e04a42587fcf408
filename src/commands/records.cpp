// Channel, tag and EAS messages, statistics and active data.
#include "commands/command.h"
#include "link/active_read.h"

using namespace talvex::commands;
using namespace talvex;

namespace {

// Layout of a tag reply: the head is copied from kDataStart, the flag stands at offset 9 and the
// tag data follows directly at 10. The three values depend on each other; a longer head would move
// both offsets.
constexpr int kTagHeadLength = 6;
constexpr int kTagFlagByte = 9;
constexpr int kTagDataStart = 10;

// Channel and EAS messages: every reply with a good CRC is delivered, its
// status going to the caller in two nibbles.
int DeliverMessage(const Reply& reply,
                   unsigned char* controllerAddr,
                   unsigned char* data,
                   unsigned char* dataLen,
                   unsigned char* statusCode,
                   unsigned char* statusFlags)
{
    // The reply alone decides how many bytes are copied. The caller's length pointer is written,
    // never read, so the buffer behind `data` must have room for the data of the longest reply.
    const int count = reply.CountFrom(kDataStart);
    *controllerAddr = reply.Address();
    reply.CopyBytes(kDataStart, count, data);
    *dataLen = static_cast<unsigned char>(count);
    *statusCode = reply.StatusCode();
    *statusFlags = reply.Flags();
    // A nonzero status still ends in kResultOk, so a caller has to look at the status code to
    // learn how the controller answered.
    return link::kResultOk;
}

// A record takes three reply bytes: a two-byte word, then a single byte. At position 6 the word is
// read from offset 6 and the byte from offset 8, so the next record starts at 9.
void ReadStatRecord(const Reply& reply, int position, StatRecord* record)
{
    record->Value16 = reply.Word(position);
    record->Value8 = reply.Byte(position + 2);
}

}  // namespace

int GetChannelMessage(unsigned char* ControllerAddr,
                      unsigned char* ChannelData,
                      unsigned char* ChannelDataLen,
                      unsigned char* StatusCode,
                      unsigned char* StatusFlags,
                      int PortHandle)
{
    // Captures by reference, which holds because the reader is used within the exchange call
    // below, while the parameters still exist.
    const auto readReply = [&](const Reply& reply) {
        return DeliverMessage(reply, ControllerAddr, ChannelData, ChannelDataLen, StatusCode,
                              StatusFlags);
    };
    return link::ExchangeWithAnyStatus({PortHandle, ControllerAddr, StatusFlags},
                                       {ChannelData, ChannelDataLen, StatusCode},
                                       {link::kCmdGetMessage, {}}, readReply);
}

// Sends the same command as GetChannelMessage; the two differ only in how they split the reply.
// The caller must therefore know which kind of message to expect.
int GetTagMessage(unsigned char* ControllerAddr,
                  unsigned char* TagHead,
                  unsigned char* TagDataFlag,
                  unsigned char* TagData,
                  unsigned char* TagDataLen,
                  unsigned char* StatusFlags,
                  int PortHandle)
{
    const auto readReply = [&](const Reply& reply) {
        // With another status code this reader writes neither head, flag, data nor length; only
        // the flags are set. A caller that reads TagDataLen afterwards should give it a value
        // beforehand.
        if (reply.StatusCode() == 0) {
            reply.CopyBytes(kDataStart, kTagHeadLength, TagHead);
            *TagDataFlag = reply.Byte(kTagFlagByte);
            *TagDataLen = 0;
            // The length is set to 0 first, so a zero flag leaves a tag without data and TagData
            // untouched. With a nonzero flag and four bytes from offset 10 on, TagDataLen becomes
            // 4 and those four are copied.
            if (reply.Byte(kTagFlagByte) != 0) {
                const int count = reply.CountFrom(kTagDataStart);
                *TagDataLen = static_cast<unsigned char>(count);
                reply.CopyBytes(kTagDataStart, count, TagData);
            }
        }
        *StatusFlags = reply.Flags();
        return link::kResultOk;
    };
    return link::ExchangeWithAnyStatus({PortHandle, ControllerAddr, StatusFlags},
                                       {TagHead, TagDataFlag, TagData, TagDataLen},
                                       {link::kCmdGetMessage, {}}, readReply);
}

// Goes through SendCommand instead of an exchange: there is no reply reader and no flags pointer,
// so the return value is all the caller gets.
int Acknowledge(unsigned char* ControllerAddr, int PortHandle)
{
    return link::SendCommand(PortHandle, ControllerAddr, {link::kCmdAcknowledge, {}});
}

int GetEASMessage(unsigned char* ControllerAddr,
                  unsigned char* EASData,
                  unsigned char* EASDataLen,
                  unsigned char* StatusCode,
                  unsigned char* StatusFlags,
                  int PortHandle)
{
    // Shares DeliverMessage with GetChannelMessage, so both treat status, address and length
    // alike; a change there reaches both exports.
    const auto readReply = [&](const Reply& reply) {
        return DeliverMessage(reply, ControllerAddr, EASData, EASDataLen, StatusCode, StatusFlags);
    };
    return link::ExchangeWithAnyStatus({PortHandle, ControllerAddr, StatusFlags},
                                       {EASData, EASDataLen, StatusCode},
                                       {link::kCmdGetEasMessage, {}}, readReply);
}

int StatisticalMsg(unsigned char* ControllerAddr,
                   StatRecord* Stat1,
                   StatRecord* Stat2,
                   StatRecord* Stat3,
                   unsigned char* StatusFlags,
                   int PortHandle)
{
    const auto copyFields = [&](const Reply& reply) {
        // Three records of three bytes lie back to back: offsets 3 to 5, 6 to 8 and 9 to 11.
        ReadStatRecord(reply, 3, Stat1);
        ReadStatRecord(reply, 6, Stat2);
        ReadStatRecord(reply, 9, Stat3);
    };
    return link::ExchangeWithOkStatus({PortHandle, ControllerAddr, StatusFlags},
                                      {Stat1, Stat2, Stat3}, {link::kCmdStatistics, {}},
                                      copyFields);
}

int ClearStatisticalMsg(unsigned char* ControllerAddr, unsigned char* StatusFlags, int PortHandle)
{
    return link::ExchangeWithOkStatus({PortHandle, ControllerAddr, StatusFlags}, {},
                                      {link::kCmdClearStatistics, {}}, kNoFields);
}

// Takes no controller address and no flags, as no command is built here; the link layer fills the
// buffer and the length directly.
int GetActiveData(unsigned char* ActiveData, int* ActiveDataLen, int PortHandle)
{
    return link::ReadActiveData(PortHandle, ActiveData, ActiveDataLen);
}
