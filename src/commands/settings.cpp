// Read and work parameters, EAS work style and alarm rules, document number
// and prompts.
#include "commands/command.h"

using namespace talvex::commands;
using namespace talvex;

namespace {

// Layout of the read parameters reply: five single bytes at offsets 3 to 7, the pair at 8 and 9,
// the bit length at 10 and the bits from 11 on. A change to the pair's length would also move
// kBitDataStart and the literal offsets in GetReadParameter.
constexpr int kPairLength = 2;
constexpr int kWorkStyleLength = 2;
constexpr int kBitDataStart = 11;
// The alarm rules reply holds the parameter byte at 3, then both rules without a gap. The second
// start is derived from the rule size, so it follows when that size changes.
constexpr int kRuleParamByte = 3;
constexpr int kFirstRuleStart = 4;
constexpr int kSecondRuleStart = kFirstRuleStart + TALVEX_ALARM_RULE_SIZE;
// The byte in front of the data of 'd', 'n' and 'W'.
constexpr std::uint8_t kReservedByte = 0x00;
// 'd' carries the reserved byte, the number and the length in front of the
// document. A longer document does not fit a frame: the exchange refuses it
// before anything is sent.
constexpr int kDocHeadLength = 4;
// Ties the public document limit to the frame's capacity: if either constant or the head changes
// alone, the build stops here.
static_assert(kDocHeadLength + TALVEX_MAX_DOC_LEN == talvex::link::kMaxCommandData);

// Bytes that hold a bit string of `bitLength` bits.
int BitStringBytes(std::uint8_t bitLength)
{
    // Whole bytes plus one more for any bits left over: 12 bits give 1 + 1 = 2 bytes, 16 bits give
    // 2 + 0 = 2, and 0 bits give 0. The largest length, 255, needs 31 + 1 = 32 bytes.
    return (bitLength >> 3) + ((bitLength & 7) != 0 ? 1 : 0);
}

// The work style calls take the answering address whatever the status, and
// report success with flags 0: the status's high nibble is not passed on.
template <class WriteFields>
int CheckWorkStyleReply(const Reply& reply,
                        unsigned char* controllerAddr,
                        unsigned char* statusFlags,
                        WriteFields&& writeFields)
{
    *controllerAddr = reply.Address();
    // A nonzero status becomes the call's result as it is. The fields and the flags are not
    // written here in that case, while the address above already has been.
    if (reply.StatusCode() != 0) {
        return reply.StatusCode();
    }
    writeFields(reply);
    *statusFlags = 0;
    return link::kResultOk;
}

}  // namespace

// Sends the settings in the order in which GetReadParameter finds them in its reply: five
// parameters, the pair, the bit length, the bits.
int SetReadParameter(unsigned char* ControllerAddr,
                     int ReadParam1,
                     int ReadParam2,
                     int ReadParam3,
                     int ReadParam4,
                     int ReadParam5,
                     unsigned char* ReadParamPair,
                     int BitLen,
                     unsigned char* BitData,
                     unsigned char* StatusFlags,
                     int PortHandle)
{
    // The cut length is kept in an array because it serves twice: as the byte that is sent, and as
    // the basis for the number of bit bytes. Taking both from one value keeps them in agreement.
    const std::uint8_t bitLength[] = {LowByte(BitLen)};
    const std::uint8_t params[] = {LowByte(ReadParam1), LowByte(ReadParam2), LowByte(ReadParam3),
                                   LowByte(ReadParam4), LowByte(ReadParam5)};
    const Bytes pair(ReadParamPair, kPairLength);
    const int bitBytes = BitStringBytes(bitLength[0]);
    // BitData must hold the rounded-up number of bytes: for a BitLen of 12 two bytes are sent, the
    // unused bits of the last one included.
    const Bytes bits(BitData, static_cast<std::size_t>(bitBytes));
    // The input pointers are listed beside the link, as output pointers are in the reading calls,
    // so that the exchange knows of them before it deals with the segments.
    return link::ExchangeWithOkStatus(
        {PortHandle, ControllerAddr, StatusFlags}, {ReadParamPair, BitData},
        {link::kCmdSetReadParams, {params, pair, bitLength, bits}}, kNoFields);
}

int GetReadParameter(unsigned char* ControllerAddr,
                     unsigned char* ReadParam1,
                     unsigned char* ReadParam2,
                     unsigned char* ReadParam3,
                     unsigned char* ReadParam4,
                     unsigned char* ReadParam5,
                     unsigned char* ReadParamPair,
                     unsigned char* BitLen,
                     unsigned char* BitData,
                     unsigned char* StatusFlags,
                     int PortHandle)
{
    // Returns nothing, unlike the readers given to ExchangeWithAnyStatus: the call's result is
    // decided by ExchangeWithOkStatus, and this only spreads the reply over the caller's
    // variables.
    const auto copyFields = [&](const Reply& reply) {
        *ReadParam1 = reply.Byte(3);
        *ReadParam2 = reply.Byte(4);
        *ReadParam3 = reply.Byte(5);
        *ReadParam4 = reply.Byte(6);
        *ReadParam5 = reply.Byte(7);
        // The pair needs two bytes of room. BitData gets everything after offset 10, so its size
        // must suit the longest reply rather than the BitLen that the caller expects.
        reply.CopyBytes(8, kPairLength, ReadParamPair);
        *BitLen = reply.Byte(10);
        // The reply's length decides, not the bit length it
        // states.
        reply.CopyBytes(kBitDataStart, reply.CountFrom(kBitDataStart), BitData);
    };
    return link::ExchangeWithOkStatus({PortHandle, ControllerAddr, StatusFlags},
                                      {ReadParam1, ReadParam2, ReadParam3, ReadParam4, ReadParam5,
                                       ReadParamPair, BitLen, BitData},
                                      {link::kCmdGetReadParams, {}}, copyFields);
}

int SetWorkParameter(unsigned char* ControllerAddr,
                     int WorkParam1,
                     int WorkParam2,
                     int WorkParam3,
                     int WorkParam4,
                     unsigned char* StatusFlags,
                     int PortHandle)
{
    // Four single bytes in argument order; GetWorkParameter reads the same four back from offsets
    // 3 to 6.
    const std::uint8_t data[] = {LowByte(WorkParam1), LowByte(WorkParam2), LowByte(WorkParam3),
                                 LowByte(WorkParam4)};
    return link::ExchangeWithOkStatus({PortHandle, ControllerAddr, StatusFlags}, {},
                                      {link::kCmdSetWorkParams, {data}}, kNoFields);
}

int GetWorkParameter(unsigned char* ControllerAddr,
                     unsigned char* WorkParam1,
                     unsigned char* WorkParam2,
                     unsigned char* WorkParam3,
                     unsigned char* WorkParam4,
                     unsigned char* StatusFlags,
                     int PortHandle)
{
    const auto copyFields = [&](const Reply& reply) {
        *WorkParam1 = reply.Byte(3);
        *WorkParam2 = reply.Byte(4);
        *WorkParam3 = reply.Byte(5);
        *WorkParam4 = reply.Byte(6);
    };
    return link::ExchangeWithOkStatus({PortHandle, ControllerAddr, StatusFlags},
                                      {WorkParam1, WorkParam2, WorkParam3, WorkParam4},
                                      {link::kCmdGetWorkParams, {}}, copyFields);
}

int SetEASWorkStyle(unsigned char* ControllerAddr,
                    unsigned char* EASWorkStyle,
                    unsigned char* StatusFlags,
                    int PortHandle)
{
    const Bytes style(EASWorkStyle, kWorkStyleLength);
    // ExchangeWithAnyStatus is used because the address must reach the caller even when the status
    // is nonzero. CheckWorkStyleReply then turns that status into the result; kNoFields stands in
    // for the copying that a set command does not need.
    const auto readReply = [&](const Reply& reply) {
        return CheckWorkStyleReply(reply, ControllerAddr, StatusFlags, kNoFields);
    };
    return link::ExchangeWithAnyStatus({PortHandle, ControllerAddr, StatusFlags}, {EASWorkStyle},
                                       {link::kCmdSetEasStyle, {style}}, readReply);
}

int GetEASWorkStyle(unsigned char* ControllerAddr,
                    unsigned char* EASWorkStyle,
                    unsigned char* StatusFlags,
                    int PortHandle)
{
    const auto readReply = [&](const Reply& reply) {
        // The inner lambda runs only after the status was found to be 0, so EASWorkStyle keeps its
        // contents when the controller answers with another status.
        return CheckWorkStyleReply(reply, ControllerAddr, StatusFlags, [&](const Reply& r) {
            r.CopyBytes(kDataStart, kWorkStyleLength, EASWorkStyle);
        });
    };
    return link::ExchangeWithAnyStatus({PortHandle, ControllerAddr, StatusFlags}, {EASWorkStyle},
                                       {link::kCmdGetEasStyle, {}}, readReply);
}

int SetEASAlarmRules(unsigned char* ControllerAddr,
                     int AlarmRuleParam,
                     unsigned char* AlarmRule1,
                     unsigned char* AlarmRule2,
                     unsigned char* StatusFlags,
                     int PortHandle)
{
    const std::uint8_t param[] = {LowByte(AlarmRuleParam)};
    // Each rule is a block of fixed size with no length passed, so both buffers must hold
    // TALVEX_ALARM_RULE_SIZE bytes. The order of parameter, first rule and second rule matches the
    // offsets that GetEASAlarmRules reads.
    const Bytes rule1(AlarmRule1, TALVEX_ALARM_RULE_SIZE);
    const Bytes rule2(AlarmRule2, TALVEX_ALARM_RULE_SIZE);
    return link::ExchangeWithOkStatus({PortHandle, ControllerAddr, StatusFlags},
                                      {AlarmRule1, AlarmRule2},
                                      {link::kCmdSetAlarmRules, {param, rule1, rule2}}, kNoFields);
}

int GetEASAlarmRules(unsigned char* ControllerAddr,
                     unsigned char* AlarmRuleParam,
                     unsigned char* AlarmRule1,
                     unsigned char* AlarmRule2,
                     unsigned char* StatusFlags,
                     int PortHandle)
{
    const auto copyFields = [&](const Reply& reply) {
        *AlarmRuleParam = reply.Byte(kRuleParamByte);
        reply.CopyBytes(kFirstRuleStart, TALVEX_ALARM_RULE_SIZE, AlarmRule1);
        reply.CopyBytes(kSecondRuleStart, TALVEX_ALARM_RULE_SIZE, AlarmRule2);
    };
    // The command byte is shared with the inventory switches, which put one data byte behind it.
    // The empty data list is what makes this request differ from theirs, so nothing may be added
    // to it.
    return link::ExchangeWithOkStatus({PortHandle, ControllerAddr, StatusFlags},
                                      {AlarmRuleParam, AlarmRule1, AlarmRule2},
                                      {link::kCmdRulesOrInventory, {}}, copyFields);
}

int SetDocAndNum(unsigned char* ControllerAddr,
                 unsigned short* DocNum,
                 int DocLen,
                 unsigned char* DocData,
                 unsigned char* StatusFlags,
                 int PortHandle)
{
    // Reserved byte, two bytes of number and one of length make up the four that kDocHeadLength
    // counts; the document follows.
    const std::uint8_t reserved[] = {kReservedByte};
    // The length byte also sizes the document segment below, so the stated and the sent length
    // cannot differ. DocData must hold that many bytes.
    const std::uint8_t docLength[] = {LowByte(DocLen)};
    return link::ExchangeWithOkStatus(
        {PortHandle, ControllerAddr, StatusFlags}, {DocNum, DocData},
        {link::kCmdSetDocument,
         {reserved, link::Segment::LowByteFirst(DocNum), docLength, Bytes(DocData, docLength[0])}},
        kNoFields);
}

int SetReadedNum(unsigned char* ControllerAddr,
                 unsigned short* ReadedNum,
                 unsigned char* StatusFlags,
                 int PortHandle)
{
    const std::uint8_t reserved[] = {kReservedByte};
    // The number goes out low byte first behind the reserved byte: 0x1234 is sent as 00 34 12. It
    // is handed over by pointer, so it is not read in this function itself.
    return link::ExchangeWithOkStatus(
        {PortHandle, ControllerAddr, StatusFlags}, {ReadedNum},
        {link::kCmdSetReadCount, {reserved, link::Segment::LowByteFirst(ReadedNum)}}, kNoFields);
}

int SetVoiceNotify(unsigned char* ControllerAddr,
                   int VoiceNotify,
                   unsigned char* StatusFlags,
                   int PortHandle)
{
    // Two bytes are sent although the caller gives one value: the reserved byte comes first here
    // as well.
    const std::uint8_t data[] = {kReservedByte, LowByte(VoiceNotify)};
    return link::ExchangeWithOkStatus({PortHandle, ControllerAddr, StatusFlags}, {},
                                      {link::kCmdVoiceNotify, {data}}, kNoFields);
}
