/*
 * Holds a table that pairs an export's name and command byte with a function that calls it on a
 * given handle. Each function draws its address, inputs and outputs as separate blocks from the
 * HeapOuts it is handed, so the blocks outlive the call and are freed with that object.
 * DocumentedResult can then judge the code that the call returned.
 */
#include "reply_exports.h"

#include <cstring>

#include "Talvex.h"

namespace talvex::fuzz {
namespace {

// For inputs passed by pointer: the block is first filled with the 0xA5 of Bytes and then
// overwritten, so the export reads a known value. The HeapOuts keeps ownership of the block.
unsigned char* Filled(HeapOuts& o, std::size_t size, unsigned char value)
{
    unsigned char* bytes = o.Bytes(size);
    std::memset(bytes, value, size);
    return bytes;
}

// For exports that take a 16-bit number by pointer. The block is exactly two bytes, so a wider
// read or write would run past its end.
unsigned short* Number(HeapOuts& o, unsigned short value)
{
    unsigned short* word = o.Word();
    *word = value;
    return word;
}

// No capturing lambdas: the table holds plain function pointers.
constexpr ReplyExport kExports[] = {
    {"GetControllerInfo", 'G',
     [](HeapOuts& o, int h) {
         // The first block is the controller address, which goes in as 0xA5 because Byte fills it
         // so. C++ leaves the order of these allocations open, which does not matter as no block
         // depends on another.
         return GetControllerInfo(o.Byte(), o.Byte(), o.Byte(), o.Byte(), o.Byte(), h);
     }},
    {"SetControllerAddr", 'K',
     [](HeapOuts& o, int h) { return SetControllerAddr(o.Byte(), 1, 2, o.Byte(), h); }},
    {"ModeSwitch", 'M',
     [](HeapOuts& o, int h) { return ModeSwitch(o.Byte(), o.Byte(), o.Byte(), h); }},
    {"IRDirectionSetting", 'N',
     [](HeapOuts& o, int h) { return IRDirectionSetting(o.Byte(), o.Byte(), o.Byte(), h); }},
    {"GetControllerReaderConnectionStatus", 'Z',
     [](HeapOuts& o, int h) {
         return GetControllerReaderConnectionStatus(o.Byte(), o.Byte(), o.Byte(), h);
     }},
    {"SetClock", '@',
     [](HeapOuts& o, int h) { return SetClock(o.Byte(), Filled(o, 6, 0x01), o.Byte(), h); }},
    {"GetClock", '@',
     [](HeapOuts& o, int h) {
         // The whole data field of the reply lands here, so the block has the documented size and
         // not just the six bytes of a clock.
         return GetClock(o.Byte(), o.Bytes(TALVEX_CLOCK_DATA_SIZE), o.Byte(), h);
     }},
    {"ClearControllerBuffer", 'D',
     [](HeapOuts& o, int h) { return ClearControllerBuffer(o.Byte(), o.Byte(), h); }},
    {"ConfigureController", 'F',
     [](HeapOuts& o, int h) {
         // The seven settings go by value; only the address and the last argument are blocks.
         return ConfigureController(o.Byte(), 1, 2, 3, 4, 5, 6, 7, o.Byte(), h);
     }},
    {"GetControllerConfig", 'R',
     [](HeapOuts& o, int h) {
         return GetControllerConfig(o.Byte(), o.Byte(), o.Byte(), o.Byte(), o.Byte(), o.Byte(),
                                    o.Byte(), o.Byte(), o.Byte(), h);
     }},
    {"GetChannelMessage", 'C',
     [](HeapOuts& o, int h) {
         // This row and the next share 'C', as other rows share '@' and 'r', so a command byte
         // does not identify a single export.
         return GetChannelMessage(o.Byte(), o.Bytes(TALVEX_CHANNEL_DATA_SIZE), o.Byte(), o.Byte(),
                                  o.Byte(), h);
     }},
    {"GetTagMessage", 'C',
     [](HeapOuts& o, int h) {
         return GetTagMessage(o.Byte(), o.Bytes(TALVEX_TAG_HEAD_SIZE), o.Byte(),
                              o.Bytes(TALVEX_TAG_DATA_SIZE), o.Byte(), o.Byte(), h);
     }},
    {"GetEASMessage", 'L',
     [](HeapOuts& o, int h) {
         return GetEASMessage(o.Byte(), o.Bytes(TALVEX_EAS_DATA_SIZE), o.Byte(), o.Byte(), o.Byte(),
                              h);
     }},
    {"StatisticalMsg", 't',
     [](HeapOuts& o, int h) {
         return StatisticalMsg(o.Byte(), o.Stat(), o.Stat(), o.Stat(), o.Byte(), h);
     }},
    {"ClearStatisticalMsg", 'u',
     [](HeapOuts& o, int h) { return ClearStatisticalMsg(o.Byte(), o.Byte(), h); }},
    {"SetReadParameter", 'q',
     [](HeapOuts& o, int h) {
         // The 16 is a length in bits and must agree with the block after it: 16 bits fill the two
         // bytes of 0x13.
         return SetReadParameter(o.Byte(), 1, 2, 3, 4, 5, Filled(o, 2, 0x11), 16,
                                 Filled(o, 2, 0x13), o.Byte(), h);
     }},
    {"GetReadParameter", 'i',
     [](HeapOuts& o, int h) {
         // The bit length is known only once the reply is read, so the bit data gets its full
         // documented size here, unlike the two bytes in the setter.
         return GetReadParameter(o.Byte(), o.Byte(), o.Byte(), o.Byte(), o.Byte(), o.Byte(),
                                 o.Bytes(2), o.Byte(), o.Bytes(TALVEX_BIT_DATA_SIZE), o.Byte(), h);
     }},
    {"SetWorkParameter", 'j',
     [](HeapOuts& o, int h) { return SetWorkParameter(o.Byte(), 1, 2, 3, 4, o.Byte(), h); }},
    {"GetWorkParameter", 'k',
     [](HeapOuts& o, int h) {
         return GetWorkParameter(o.Byte(), o.Byte(), o.Byte(), o.Byte(), o.Byte(), o.Byte(), h);
     }},
    {"SetEASWorkStyle", 's',
     [](HeapOuts& o, int h) { return SetEASWorkStyle(o.Byte(), Filled(o, 2, 0x02), o.Byte(), h); }},
    {"GetEASWorkStyle", 'g',
     [](HeapOuts& o, int h) { return GetEASWorkStyle(o.Byte(), o.Bytes(2), o.Byte(), h); }},
    {"SetEASAlarmRules", 'f',
     [](HeapOuts& o, int h) {
         // Each rule has a block of its own with a different fill, so the two can be told apart in
         // the request.
         return SetEASAlarmRules(o.Byte(), 1, Filled(o, TALVEX_ALARM_RULE_SIZE, 0x11),
                                 Filled(o, TALVEX_ALARM_RULE_SIZE, 0x22), o.Byte(), h);
     }},
    {"GetEASAlarmRules", 'r',
     [](HeapOuts& o, int h) {
         return GetEASAlarmRules(o.Byte(), o.Byte(), o.Bytes(TALVEX_ALARM_RULE_SIZE),
                                 o.Bytes(TALVEX_ALARM_RULE_SIZE), o.Byte(), h);
     }},
    {"SetDocAndNum", 'd',
     [](HeapOuts& o, int h) {
         // The length passed equals the size of the block, so the longest permitted text is read
         // to its last byte and no further.
         return SetDocAndNum(o.Byte(), Number(o, 0x1234), TALVEX_MAX_DOC_LEN,
                             Filled(o, TALVEX_MAX_DOC_LEN, 0x44), o.Byte(), h);
     }},
    {"SetReadedNum", 'n',
     [](HeapOuts& o, int h) { return SetReadedNum(o.Byte(), Number(o, 0x0102), o.Byte(), h); }},
    {"SetVoiceNotify", 'W',
     [](HeapOuts& o, int h) { return SetVoiceNotify(o.Byte(), 3, o.Byte(), h); }},
    {"SetRelay", 'O', [](HeapOuts& o, int h) { return SetRelay(o.Byte(), 1, o.Byte(), h); }},
    {"BuzzerAndLEDControl", 'B',
     [](HeapOuts& o, int h) {
         return BuzzerAndLEDControl(o.Byte(), 1, 2, 3, 4, 5, 6, o.Byte(), h);
     }},
    {"SetInventoryStatus", 'r',
     [](HeapOuts& o, int h) { return SetInventoryStatus(o.Byte(), 1, o.Byte(), h); }},
    {"EnableInventoty", 'r',
     [](HeapOuts& o, int h) { return EnableInventoty(o.Byte(), 0, o.Byte(), h); }},
};

}  // namespace

std::span<const ReplyExport> ReplyExports()
{
    // The span views a static table, so it stays valid for the whole run.
    return kExports;
}

bool DocumentedResult(int result)
{
    // Codes up to 15 pass as a range. ERR_COMM, which is 48, lies outside it and needs its own
    // test.
    return (result >= RESULT_OK && result <= 15) || result == ERR_COMM || result == ERR_CRC ||
           result == ERR_INVALID_HANDLE || result == ERR_NO_DATA || result == ERR_INVALID_ARGUMENT;
}

}  // namespace talvex::fuzz
