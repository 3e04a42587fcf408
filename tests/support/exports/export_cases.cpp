/*
 * Builds two tables that tie calls of the library's exported functions to the bytes they exchange.
 * Small wrappers with one shared signature make a call with fixed arguments and register its
 * out-parameters by name, so that a table row can refer to them. MakeCases adds to a wrapper or
 * lambda the request, the reply, the return value and the expected out-parameters; the second
 * table pairs a wrapper with its request alone. A wrapper's arguments and the request bytes in
 * both tables must change together. Both tables are built on first use and shared after that.
 */
#include "export_cases.h"

#include "Talvex.h"
#include "frames.h"

namespace talvex::test {
namespace {

// ---- Calls with the inputs most rows use ------------------------------------

int CallGetControllerInfo(OutParams& o, int h)
{
    // The rows list results under the names given here, so a name changed here must change in each
    // row that uses it. The reply 08 01 00 0A 0B 0C D2 7F yields 0A, 0B and 0C, the three bytes
    // after the status.
    return GetControllerInfo(o.Addr(), o.Byte("InfoByte1"), o.Byte("InfoByte2"),
                             o.Byte("InfoByte3"), o.Flags(), h);
}

// The two values go out as one byte each after the command 4B, giving 07 00 4B 01 02 and the CRC.
// They differ from each other, so swapped arguments would change the frame.
int CallSetControllerAddr(OutParams& o, int h)
{
    return SetControllerAddr(o.Addr(), 1, 2, o.Flags(), h);
}

// Mode goes both ways: the preset 0x01 is sent as the data byte and the reply's byte replaces it,
// so the first M row ends with 02 after the reply 06 01 00 02 75 31.
int CallModeSwitch(OutParams& o, int h)
{
    return ModeSwitch(o.Addr(), o.Byte("Mode", 0x01), o.Flags(), h);
}

// An in-out byte as well. Since it starts at 0x01, a row in which nothing may be written expects
// IRDirection 01 and not the "-" of a parameter without a preset.
int CallIRDirectionSetting(OutParams& o, int h)
{
    return IRDirectionSetting(o.Addr(), o.Byte("IRDirection", 0x01), o.Flags(), h);
}

// What the call writes is not the raw reply byte: the rows expect 01 when bit 7 of that byte is
// set and 00 otherwise, so 80 and FF give 01 while 7F and 00 give 00.
int CallGetReaderConnection(OutParams& o, int h)
{
    return GetControllerReaderConnectionStatus(o.Addr(), o.Byte("ReaderConnection"), o.Flags(), h);
}

// The clock goes in through a named Buffer rather than In, which lets the rows also check that the
// call leaves its six input bytes as they were.
int CallSetClock(OutParams& o, int h)
{
    return SetClock(o.Addr(), o.Buffer("ClockBytes", Hex("01 02 03 04 05 06")), o.Flags(), h);
}

// Shares the command byte 40 with SetClock and sends six zero data bytes. A five-byte or four-byte
// reply has no clock in it: the buffer then stays unwritten, yet the call still returns RESULT_OK.
int CallGetClock(OutParams& o, int h)
{
    return GetClock(o.Addr(), o.Buffer("ClockBuffer", TALVEX_CLOCK_DATA_SIZE), o.Flags(), h);
}

// There is no data to send, so the request is just five bytes: length, address, command 44 and two
// CRC bytes. The length byte counts the whole frame, itself included.
int CallClearControllerBuffer(OutParams& o, int h)
{
    return ClearControllerBuffer(o.Addr(), o.Flags(), h);
}

// The arguments count up from 1, so two that changed places would be visible in the data 01 02 03
// 04 05 06 07. The frame is 12 bytes long: 5 of framing and 7 of data.
int CallConfigureController(OutParams& o, int h)
{
    return ConfigureController(o.Addr(), 1, 2, 3, 4, 5, 6, 7, o.Flags(), h);
}

// The seven values come from fixed places in the reply, even past its data. With the six-byte
// reply 06 01 00 10 E6 02, Config1 is 10, Config2 and Config3 take the CRC bytes E6 and 02, and
// the rest read 00.
int CallGetControllerConfig(OutParams& o, int h)
{
    return GetControllerConfig(o.Addr(), o.Byte("Config1"), o.Byte("Config2"), o.Byte("Config3"),
                               o.Byte("Config4"), o.Byte("Config5"), o.Byte("Config6"),
                               o.Byte("Config7"), o.Flags(), h);
}

// ChannelData needs room for the longest reply: a frame of 255 bytes less 5 of framing leaves 250
// data bytes, and ChannelDataLen is then FA. A reply without data gives the length 00 and leaves
// the buffer unwritten.
int CallGetChannelMessage(OutParams& o, int h)
{
    return GetChannelMessage(o.Addr(), o.Buffer("ChannelData", TALVEX_CHANNEL_DATA_SIZE),
                             o.Byte("ChannelDataLen"), o.Byte("StatusCode"), o.Flags(), h);
}

// Sends the same request as GetChannelMessage but splits the reply into a six-byte head, a flag
// byte and the data after it. Unlike that call it leaves ControllerAddr as it was, so its rows
// expect 00 even on success.
int CallGetTagMessage(OutParams& o, int h)
{
    return GetTagMessage(o.Addr(), o.Buffer("TagHead", TALVEX_TAG_HEAD_SIZE), o.Byte("TagDataFlag"),
                         o.Buffer("TagData", TALVEX_TAG_DATA_SIZE), o.Byte("TagDataLen"), o.Flags(),
                         h);
}

// Hands back neither data nor flags, since no reply is read. Its row therefore has an empty reply
// and lists ControllerAddr alone, still 00.
int CallAcknowledge(OutParams& o, int h)
{
    return Acknowledge(o.Addr(), h);
}

// The status's low half goes to StatusCode and not to the return value: status 04 gives RESULT_OK
// with StatusCode 04. EASDataLen is the frame length less 5, so the eight-byte reply gives 03.
int CallGetEASMessage(OutParams& o, int h)
{
    return GetEASMessage(o.Addr(), o.Buffer("EASData", TALVEX_EAS_DATA_SIZE), o.Byte("EASDataLen"),
                         o.Byte("StatusCode"), o.Flags(), h);
}

// A record takes three reply bytes: a 16-bit value, low byte first, and a single byte. The rows
// write it as value:byte, so 34 12 05 becomes 1234:05.
int CallStatisticalMsg(OutParams& o, int h)
{
    return StatisticalMsg(o.Addr(), o.Stat("Stat1"), o.Stat("Stat2"), o.Stat("Stat3"), o.Flags(),
                          h);
}

// Its row answers with status 50, so StatusFlags must come out as 05 while the low half 0 keeps
// the return value at RESULT_OK.
int CallClearStatisticalMsg(OutParams& o, int h)
{
    return ClearStatisticalMsg(o.Addr(), o.Flags(), h);
}

// ReadParam1..5 = 1..5, ReadParamPair 12 34, then the bit string.
int SetReadParameterWith(OutParams& o, int h, int bitLen, const Bytes& bitData)
{
    // pair and bits are local variables because the call takes pointers, and data() on a const
    // Bytes would yield a const one. They stay alive until SetReadParameter has returned.
    Bytes pair = Hex("12 34");
    // Only the low byte of bitLen counts, rounded up to whole bytes: 8 sends one byte, 9 sends
    // two, 255 sends 32 and 0x108 again one. bitData must hold at least that many. Some rows pass
    // one byte more, so that a byte too many in the request is noticed.
    Bytes bits = bitData;
    // bitLen is passed on as the whole int, so cutting 0x108 down to 08 is left to the call, which
    // is what that row checks.
    return SetReadParameter(o.Addr(), 1, 2, 3, 4, 5, o.In(pair.data()), bitLen, o.In(bits.data()),
                            o.Flags(), h);
}

// BitLen does not decide how much of BitData is written; the reply's length does. A 14-byte reply
// gives one byte even when BitLen is 40, and a 13-byte reply gives none even when BitLen is 10.
int CallGetReadParameter(OutParams& o, int h)
{
    return GetReadParameter(o.Addr(), o.Byte("ReadParam1"), o.Byte("ReadParam2"),
                            o.Byte("ReadParam3"), o.Byte("ReadParam4"), o.Byte("ReadParam5"),
                            o.Buffer("ReadParamPair", 2), o.Byte("BitLen"),
                            o.Buffer("BitData", TALVEX_BIT_DATA_SIZE), o.Flags(), h);
}

// Four values after the command 6A make a nine-byte request: 09 00 6A 01 02 03 04 and the CRC. The
// k row's reply carries the same four values, so the two rows can be read side by side.
int CallSetWorkParameter(OutParams& o, int h)
{
    return SetWorkParameter(o.Addr(), 1, 2, 3, 4, o.Flags(), h);
}

// Takes the four bytes in the order in which SetWorkParameter sends them. The reply in its row has
// status 40, which puts 04 in StatusFlags and still returns RESULT_OK.
int CallGetWorkParameter(OutParams& o, int h)
{
    return GetWorkParameter(o.Addr(), o.Byte("WorkParam1"), o.Byte("WorkParam2"),
                            o.Byte("WorkParam3"), o.Byte("WorkParam4"), o.Flags(), h);
}

// The status rules differ here from those of SetRelay or IRDirectionSetting. Status 20 gives
// StatusFlags 00, not 02, and ControllerAddr is written even when status 03 makes the call return
// 3.
int CallSetEASWorkStyle(OutParams& o, int h)
{
    return SetEASWorkStyle(o.Addr(), o.Buffer("EASWorkStyle", Hex("A1 B2")), o.Flags(), h);
}

// On an error status the call still writes ControllerAddr, but neither the two style bytes nor the
// flags, as the row with status 05 expects. A bad CRC leaves the address alone too.
int CallGetEASWorkStyle(OutParams& o, int h)
{
    return GetEASWorkStyle(o.Addr(), o.Buffer("EASWorkStyle", 2), o.Flags(), h);
}

// Each rule buffer must hold TALVEX_ALARM_RULE_SIZE bytes however short the reply is. From the
// five-byte reply 05 01 00 56 19, AlarmRuleParam takes 56, AlarmRule1 takes 19 and then zeros, and
// AlarmRule2 is filled with zeros.
int CallGetEASAlarmRules(OutParams& o, int h)
{
    return GetEASAlarmRules(o.Addr(), o.Byte("AlarmRuleParam"),
                            o.Buffer("AlarmRule1", TALVEX_ALARM_RULE_SIZE),
                            o.Buffer("AlarmRule2", TALVEX_ALARM_RULE_SIZE), o.Flags(), h);
}

// DocNum 0x1234 and `docLen`; the document is `document` (at least the
// bytes the length asks for).
int SetDocAndNumWith(OutParams& o, int h, int docLen, const Bytes& document)
{
    // A named variable, since the number is passed by pointer. It goes out low byte first, as 34
    // 12, and its halves differ so that the order can be seen in the frame.
    unsigned short docNum = 0x1234;
    // The document must have as many bytes as the low byte of docLen says. 0x105 asks for five,
    // and its row passes six, so a sixth byte sent by mistake would not match the request.
    Bytes doc = document;
    // docLen is handed over uncut, so shortening 0x105 to 05 is the call's own work. The frame is
    // 9 bytes longer than the document sent: length 2 gives 11 bytes and 181 gives 190.
    return SetDocAndNum(o.Addr(), o.In(&docNum), docLen, o.In(doc.data()), o.Flags(), h);
}

int CallSetReadedNum(OutParams& o, int h)
{
    // The halves of 0xFF00 differ, so the data 00 00 FF shows the order: a zero that is sent
    // first, then the low byte 00, then the high byte FF.
    unsigned short readedNum = 0xFF00;
    return SetReadedNum(o.Addr(), o.In(&readedNum), o.Flags(), h);
}

// The value is the second data byte: a zero goes before it, giving 07 00 57 00 02. Only the low
// byte is sent, so the row that passes 0x102 expects this same request.
int CallSetVoiceNotify(OutParams& o, int h)
{
    return SetVoiceNotify(o.Addr(), 2, o.Flags(), h);
}

// The status's low half becomes the return value up to its top end: status 0F returns 15, and then
// neither the address nor the flags are written.
int CallSetRelay(OutParams& o, int h)
{
    return SetRelay(o.Addr(), 1, o.Flags(), h);
}

// Six values counting up from 1, so the data 01 to 06 gives away a changed order. The row answers
// with status 80, whose high half makes StatusFlags 08.
int CallBuzzerAndLEDControl(OutParams& o, int h)
{
    return BuzzerAndLEDControl(o.Addr(), 1, 2, 3, 4, 5, 6, o.Flags(), h);
}

// Takes no controller address and no flags. ExportCalls lists it with an empty request, and
// MakeCases has no row for it. ActiveDataLen starts at kUnwritten so that a length the call did
// not set can be recognised.
int CallGetActiveData(OutParams& o, int h)
{
    return GetActiveData(o.Buffer("ActiveData", TALVEX_ACTIVE_DATA_NET_SIZE),
                         o.Int("ActiveDataLen", kUnwritten), h);
}

// Fixes the bit string at 8 bits of AA, which leaves the two-parameter signature that a table row
// needs. The request is the same frame as readParamRequest in MakeCases.
int CallSetReadParameter(OutParams& o, int h)
{
    return SetReadParameterWith(o, h, 8, Hex("AA"));
}

int CallSetEASAlarmRules(OutParams& o, int h)
{
    // 0x107 does not fit in a byte: ExportCalls expects the data to start with its low byte, 07.
    // The rules are filled with 11 and 22, so a request with the two exchanged would not match.
    return SetEASAlarmRules(
        o.Addr(), 0x107, o.Buffer("AlarmRule1", Bytes(TALVEX_ALARM_RULE_SIZE, 0x11)),
        o.Buffer("AlarmRule2", Bytes(TALVEX_ALARM_RULE_SIZE, 0x22)), o.Flags(), h);
}

// The plain case of two document bytes with length 2. ExportCalls expects 0B 00 64 00 34 12 02 41
// 42 and the CRC, the same frame as in the first d row of MakeCases.
int CallSetDocAndNum(OutParams& o, int h)
{
    return SetDocAndNumWith(o, h, 2, Hex("41 42"));
}

// Sends the command 72 with one data byte. GetEASAlarmRules uses 72 as well, but without data, so
// the length tells the two requests apart: 06 00 72 01 against 05 00 72.
int CallSetInventoryStatus(OutParams& o, int h)
{
    return SetInventoryStatus(o.Addr(), 1, o.Flags(), h);
}

// Must send the same bytes as SetInventoryStatus for the same value; both tables hold 06 00 72 01
// 46 9A for either call.
int CallEnableInventoty(OutParams& o, int h)
{
    return EnableInventoty(o.Addr(), 1, o.Flags(), h);
}

// ---- Frames several rows share ----------------------------------------------

// The plain success reply of controller 0x01: 05 01 00 56 19.
const Bytes kPlainReply = Hex("05 01 00 56 19");

// The shortest frame the reply assembly accepts: 4 bytes, so the status
// position holds the CRC low byte (0x80: status code 0, flags 8).
const Bytes kFourByteReply = Hex("04 2A 80 19");

// One request serves both GetChannelMessage and GetTagMessage, which differ in how they take the
// reply apart.
const Bytes kChannelRequest = Hex("05 00 43 11 70");

// A row reads: name, call, the request that the call must send, the bytes it gets back, the return
// value, and the out-parameters afterwards. "-" marks one that was not written, and 5A*250 a run
// of 250 equal bytes. Frames are either literal, with their CRC spelled out, or put together by
// Request and Reply from an address, a command or status, and the data.
std::vector<ExportCase> MakeCases()
{
    // Eleven bytes: length, address, status, six clock bytes and the CRC. A tag row reuses it as a
    // reply that ends before the flag byte, so TagDataFlag takes the CRC's low byte EB and no tag
    // data is copied.
    const Bytes clockReply = Hex("0B 01 00 01 02 03 04 05 06 EB 29");
    // 14 bytes: 5 of framing, the six-byte head, the flag 02 and two data bytes. TagDataLen is
    // therefore 14 - 12 = 2, and the same sum gives 0 for the twelve-byte reply of the next row.
    const Bytes tagReply = Hex("0E 01 00 01 02 03 04 05 06 02 AA BB 60 B8");
    // Status 31 splits into flags 3 and code 1. GetChannelMessage puts the code in StatusCode and
    // returns RESULT_OK, whereas GetReadParameter returns 1 for the same status and writes
    // nothing.
    const Bytes channelReply = Hex("09 01 31 11 22 33 44 7B 18");
    // Three records of three bytes. Their values 1234, 00FF and 8000 have unlike halves, so
    // reading the high byte first would give a wrong number in each of them.
    const Bytes statisticsReply = Hex("0E 01 00 34 12 05 FF 00 01 00 80 7F 40 B6");
    // Length 0E, address 00 and command 71, then the params 1 to 5, the pair 12 34, the bit length
    // 08 and AA, the one byte that 8 bits take.
    const Bytes readParamRequest = Hex("0E 00 71 01 02 03 04 05 12 34 08 AA 37 92");
    // The same nine data bytes as in the request above, but from address 01 and with a status in
    // the command's place. What q sends is thus what i must read back.
    const Bytes readParamReply = Hex("0E 01 00 01 02 03 04 05 12 34 08 AA 1D C4");
    // Status 10: the low half 0 means RESULT_OK and the high half gives StatusFlags 01. Rows for
    // d, n and W use it as their success reply.
    const Bytes docReply = Hex("05 01 10 D7 09");
    // Data of the frame with status 03 that the noise row expects to be passed over. The accepted
    // frame holds 0D 0E 0F instead, so a result taken from an earlier frame would differ in
    // InfoByte1.
    const Bytes infoOuts = Hex("0A 0B 0C");
    // The five single params and the pair, which are the first seven data bytes of a q request and
    // of an i reply. The rows append the bit length and the bit bytes.
    const Bytes readParams = Hex("01 02 03 04 05 12 34");

    // Many rows turn on the two halves of the status byte: for N, 25 returns 5 and writes nothing,
    // while 20 returns RESULT_OK with StatusFlags 02. The C, L, s and g rows hold calls to other
    // rules, so an expectation cannot simply be carried over from one command to another.
    return {
        // ---- Identity, address and operating mode ----
        {"G_reads_three_info_bytes",
         CallGetControllerInfo,
         Hex("05 00 47 35 36"),
         Hex("08 01 00 0A 0B 0C D2 7F"),
         RESULT_OK,
         {{"ControllerAddr", "01"},
          {"InfoByte1", "0A"},
          {"InfoByte2", "0B"},
          {"InfoByte3", "0C"},
          {"StatusFlags", "00"}}},
        {"G_to_address_FF",
         [](OutParams& o, int h) {
             // Addr(0xFF) puts FF in the request's second byte, where the default gives 00. The
             // reply comes from FF too, so ControllerAddr reads FF here whether or not the call
             // wrote it; the request is the part that this row tests.
             return GetControllerInfo(o.Addr(0xFF), o.Byte("InfoByte1"), o.Byte("InfoByte2"),
                                      o.Byte("InfoByte3"), o.Flags(), h);
         },
         Hex("05 FF 47 F5 C9"),
         Reply(0xFF, 0x00, {0x01, 0x02, 0x03}),
         RESULT_OK,
         {{"ControllerAddr", "FF"},
          {"InfoByte1", "01"},
          {"InfoByte2", "02"},
          {"InfoByte3", "03"},
          {"StatusFlags", "00"}}},
        {"G_skips_noise_a_flagged_frame_and_an_error_frame",
         CallGetControllerInfo,
         Hex("05 00 47 35 36"),
         Concat({Hex("01 02 03"), Hex("08 01 10 0A 0B 0C 73 BC"), Reply(0x01, 0x03, infoOuts),
                 Reply(0x02, 0x00, {0x0D, 0x0E, 0x0F})}),
         RESULT_OK,
         {{"ControllerAddr", "02"},
          {"InfoByte1", "0D"},
          {"InfoByte2", "0E"},
          {"InfoByte3", "0F"},
          {"StatusFlags", "00"}}},
        {"K_sends_two_address_bytes",
         CallSetControllerAddr,
         Hex("07 00 4B 01 02 4E 15"),
         Hex("05 07 00 86 4D"),
         RESULT_OK,
         {{"ControllerAddr", "07"}, {"StatusFlags", "00"}}},
        {"K_sends_the_low_byte_of_each_param",
         [](OutParams& o, int h) {
             // 0x1FF and 0x302 are both wider than a byte. The frame must carry their low bytes FF
             // and 02, and the call must return RESULT_OK rather than refuse the values.
             return SetControllerAddr(o.Addr(), 0x1FF, 0x302, o.Flags(), h);
         },
         Request(0x00, 'K', {0xFF, 0x02}),
         kPlainReply,
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"StatusFlags", "00"}}},
        {"K_reply_with_bad_crc_writes_nothing",
         CallSetControllerAddr,
         Hex("07 00 4B 01 02 4E 15"),
         Corrupt(Hex("05 07 00 86 4D"), -2),
         ERR_CRC,
         {{"ControllerAddr", "00"}, {"StatusFlags", "-"}}},
        {"M_sends_mode_and_reads_it_back",
         CallModeSwitch,
         Hex("06 00 4D 01 2C AF"),
         Hex("06 01 00 02 75 31"),
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"Mode", "02"}, {"StatusFlags", "00"}}},
        {"M_skips_a_frame_with_bad_crc",
         CallModeSwitch,
         Hex("06 00 4D 01 2C AF"),
         Concat({Corrupt(Hex("06 01 00 02 75 31"), -1), Reply(0x01, 0x00, {0x03})}),
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"Mode", "03"}, {"StatusFlags", "00"}}},
        {"N_status_25_returns_5_and_writes_nothing",
         CallIRDirectionSetting,
         Hex("06 00 4E 01 44 85"),
         Hex("06 01 25 03 77 7D"),
         5,
         {{"ControllerAddr", "00"}, {"IRDirection", "01"}, {"StatusFlags", "-"}}},
        {"N_status_20_sets_flags_2",
         CallIRDirectionSetting,
         Hex("06 00 4E 01 44 85"),
         Hex("06 01 20 03 CF 03"),
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"IRDirection", "03"}, {"StatusFlags", "02"}}},
        {"N_reply_with_bad_crc_writes_nothing",
         CallIRDirectionSetting,
         Hex("06 00 4E 01 44 85"),
         Corrupt(Hex("06 01 20 03 CF 03"), 3),
         ERR_CRC,
         {{"ControllerAddr", "00"}, {"IRDirection", "01"}, {"StatusFlags", "-"}}},
        {"Z_bit_7_set_reads_connected",
         CallGetReaderConnection,
         Hex("05 00 5A 51 FD"),
         Hex("06 01 00 80 6F 96"),
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"ReaderConnection", "01"}, {"StatusFlags", "00"}}},
        {"Z_byte_FF_reads_connected",
         CallGetReaderConnection,
         Hex("05 00 5A 51 FD"),
         Reply(0x01, 0x00, {0xFF}),
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"ReaderConnection", "01"}, {"StatusFlags", "00"}}},
        {"Z_byte_7F_reads_not_connected",
         CallGetReaderConnection,
         Hex("05 00 5A 51 FD"),
         Reply(0x01, 0x00, {0x7F}),
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"ReaderConnection", "00"}, {"StatusFlags", "00"}}},
        {"Z_byte_00_reads_not_connected",
         CallGetReaderConnection,
         Hex("05 00 5A 51 FD"),
         Reply(0x01, 0x00, {0x00}),
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"ReaderConnection", "00"}, {"StatusFlags", "00"}}},
        {"Z_reply_with_bad_crc_writes_nothing",
         CallGetReaderConnection,
         Hex("05 00 5A 51 FD"),
         Corrupt(Hex("06 01 00 80 6F 96"), 1),
         ERR_CRC,
         {{"ControllerAddr", "00"}, {"ReaderConnection", "-"}, {"StatusFlags", "-"}}},

        // ---- Clock and controller buffer ----
        {"SetClock_sends_six_clock_bytes",
         CallSetClock,
         Hex("0B 00 40 01 02 03 04 05 06 52 6F"),
         kPlainReply,
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"ClockBytes", "01 02 03 04 05 06"}, {"StatusFlags", "00"}}},
        {"SetClock_of_zeros_sends_the_GetClock_request_and_copies_no_data",
         [](OutParams& o, int h) {
             // Six zeros make SetClock's request the same as GetClock's, so the reply may carry a
             // clock. It holds 01 to 06 here, and ClockBytes must still be zeros afterwards:
             // SetClock takes the address and flags from the reply but not the data.
             return SetClock(o.Addr(), o.Buffer("ClockBytes", Bytes(6, 0x00)), o.Flags(), h);
         },
         Hex("0B 00 40 00 00 00 00 00 00 D3 20"),
         clockReply,
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"ClockBytes", "00*6"}, {"StatusFlags", "00"}}},
        {"GetClock_copies_the_clock",
         CallGetClock,
         Hex("0B 00 40 00 00 00 00 00 00 D3 20"),
         clockReply,
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"ClockBuffer", "01 02 03 04 05 06"}, {"StatusFlags", "00"}}},
        {"GetClock_five_byte_reply_copies_nothing",
         CallGetClock,
         Hex("0B 00 40 00 00 00 00 00 00 D3 20"),
         kPlainReply,
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"ClockBuffer", "-"}, {"StatusFlags", "00"}}},
        {"GetClock_four_byte_reply_copies_nothing",
         CallGetClock,
         Hex("0B 00 40 00 00 00 00 00 00 D3 20"),
         kFourByteReply,
         RESULT_OK,
         {{"ControllerAddr", "2A"}, {"ClockBuffer", "-"}, {"StatusFlags", "08"}}},
        {"GetClock_status_06_returns_6_and_writes_nothing",
         CallGetClock,
         Hex("0B 00 40 00 00 00 00 00 00 D3 20"),
         Reply(0x01, 0x06, Hex("01 02 03 04 05 06")),
         6,
         {{"ControllerAddr", "00"}, {"ClockBuffer", "-"}, {"StatusFlags", "-"}}},
        {"ClearControllerBuffer_status_10_sets_flags_1",
         CallClearControllerBuffer,
         Hex("05 00 44 AE 04"),
         Reply(0x01, 0x10),
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"StatusFlags", "01"}}},

        // ---- Controller configuration ----
        {"F_sends_seven_bytes_status_40_sets_flags_4",
         CallConfigureController,
         Hex("0C 00 46 01 02 03 04 05 06 07 03 DC"),
         Reply(0x01, 0x40),
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"StatusFlags", "04"}}},
        {"F_sends_the_low_byte_of_Config3",
         [](OutParams& o, int h) {
             // Only the third argument is too wide. 0x1234 must go out as 34, with 02 before it
             // and 04 after it, so the high byte 12 may neither be sent nor change a neighbour.
             return ConfigureController(o.Addr(), 1, 2, 0x1234, 4, 5, 6, 7, o.Flags(), h);
         },
         Request(0x00, 'F', Hex("01 02 34 04 05 06 07")),
         kPlainReply,
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"StatusFlags", "00"}}},
        {"R_reads_seven_bytes",
         CallGetControllerConfig,
         Hex("05 00 52 19 71"),
         Hex("0C 01 00 10 11 12 13 14 15 16 53 C7"),
         RESULT_OK,
         {{"ControllerAddr", "01"},
          {"Config1", "10"},
          {"Config2", "11"},
          {"Config3", "12"},
          {"Config4", "13"},
          {"Config5", "14"},
          {"Config6", "15"},
          {"Config7", "16"},
          {"StatusFlags", "00"}}},
        {"R_status_21_returns_1_and_writes_nothing",
         CallGetControllerConfig,
         Hex("05 00 52 19 71"),
         Reply(0x01, 0x21, Hex("10 11 12 13 14 15 16")),
         1,
         {{"ControllerAddr", "00"},
          {"Config1", "-"},
          {"Config2", "-"},
          {"Config3", "-"},
          {"Config4", "-"},
          {"Config5", "-"},
          {"Config6", "-"},
          {"Config7", "-"},
          {"StatusFlags", "-"}}},
        {"R_short_reply_reads_its_crc_then_zeros",
         CallGetControllerConfig,
         Hex("05 00 52 19 71"),
         Hex("06 01 00 10 E6 02"),
         RESULT_OK,
         {{"ControllerAddr", "01"},
          {"Config1", "10"},
          {"Config2", "E6"},
          {"Config3", "02"},
          {"Config4", "00"},
          {"Config5", "00"},
          {"Config6", "00"},
          {"Config7", "00"},
          {"StatusFlags", "00"}}},

        // ---- Channel and tag messages ----
        {"C_channel_message_status_31_still_returns_0",
         CallGetChannelMessage,
         kChannelRequest,
         channelReply,
         RESULT_OK,
         {{"ControllerAddr", "01"},
          {"ChannelData", "11 22 33 44"},
          {"ChannelDataLen", "04"},
          {"StatusCode", "01"},
          {"StatusFlags", "03"}}},
        {"C_channel_message_five_byte_reply_copies_nothing",
         CallGetChannelMessage,
         kChannelRequest,
         kPlainReply,
         RESULT_OK,
         {{"ControllerAddr", "01"},
          {"ChannelData", "-"},
          {"ChannelDataLen", "00"},
          {"StatusCode", "00"},
          {"StatusFlags", "00"}}},
        {"C_channel_message_255_byte_reply_copies_250",
         CallGetChannelMessage,
         kChannelRequest,
         Reply(0x01, 0x00, Bytes(250, 0x5A)),
         RESULT_OK,
         {{"ControllerAddr", "01"},
          {"ChannelData", "5A*250"},
          {"ChannelDataLen", "FA"},
          {"StatusCode", "00"},
          {"StatusFlags", "00"}}},
        {"C_channel_message_four_byte_reply_copies_nothing",
         CallGetChannelMessage,
         kChannelRequest,
         kFourByteReply,
         RESULT_OK,
         {{"ControllerAddr", "2A"},
          {"ChannelData", "-"},
          {"ChannelDataLen", "00"},
          {"StatusCode", "00"},
          {"StatusFlags", "08"}}},
        {"C_channel_message_bad_crc_writes_nothing",
         CallGetChannelMessage,
         kChannelRequest,
         Corrupt(channelReply, 2),
         ERR_CRC,
         {{"ControllerAddr", "00"},
          {"ChannelData", "-"},
          {"ChannelDataLen", "-"},
          {"StatusCode", "-"},
          {"StatusFlags", "-"}}},
        {"C_tag_message_with_data_keeps_ControllerAddr",
         CallGetTagMessage,
         kChannelRequest,
         tagReply,
         RESULT_OK,
         {{"ControllerAddr", "00"},
          {"TagHead", "01 02 03 04 05 06"},
          {"TagDataFlag", "02"},
          {"TagData", "AA BB"},
          {"TagDataLen", "02"},
          {"StatusFlags", "00"}}},
        {"C_tag_message_twelve_bytes_flag_1_copies_no_data",
         CallGetTagMessage,
         kChannelRequest,
         Reply(0x01, 0x00, Hex("01 02 03 04 05 06 01")),
         RESULT_OK,
         {{"ControllerAddr", "00"},
          {"TagHead", "01 02 03 04 05 06"},
          {"TagDataFlag", "01"},
          {"TagData", "-"},
          {"TagDataLen", "00"},
          {"StatusFlags", "00"}}},
        {"C_tag_message_twenty_bytes_flag_0_ignores_the_rest",
         CallGetTagMessage,
         kChannelRequest,
         Reply(0x01, 0x00, Concat({Hex("01 02 03 04 05 06 00"), Sequence(0x11, 8)})),
         RESULT_OK,
         {{"ControllerAddr", "00"},
          {"TagHead", "01 02 03 04 05 06"},
          {"TagDataFlag", "00"},
          {"TagData", "-"},
          {"TagDataLen", "00"},
          {"StatusFlags", "00"}}},
        {"C_tag_message_status_12_writes_only_the_flags",
         [](OutParams& o, int h) {
             // TagDataLen starts at FF and must end at FF, which sets this case apart from the
             // replies without data that write 00. Status 12 has the low half 2, yet the call
             // returns RESULT_OK and writes only StatusFlags, from the high half 1.
             return GetTagMessage(o.Addr(), o.Buffer("TagHead", TALVEX_TAG_HEAD_SIZE),
                                  o.Byte("TagDataFlag"), o.Buffer("TagData", TALVEX_TAG_DATA_SIZE),
                                  o.Byte("TagDataLen", 0xFF), o.Flags(), h);
         },
         kChannelRequest,
         Hex("05 01 12 C5 2A"),
         RESULT_OK,
         {{"ControllerAddr", "00"},
          {"TagHead", "-"},
          {"TagDataFlag", "-"},
          {"TagData", "-"},
          {"TagDataLen", "FF"},
          {"StatusFlags", "01"}}},
        {"C_tag_message_eleven_byte_reply_copies_no_data",
         CallGetTagMessage,
         kChannelRequest,
         clockReply,
         RESULT_OK,
         {{"ControllerAddr", "00"},
          {"TagHead", "01 02 03 04 05 06"},
          {"TagDataFlag", "EB"},
          {"TagData", "-"},
          {"TagDataLen", "00"},
          {"StatusFlags", "00"}}},
        {"C_tag_message_short_reply_reads_its_crc_then_zeros",
         CallGetTagMessage,
         kChannelRequest,
         kPlainReply,
         RESULT_OK,
         {{"ControllerAddr", "00"},
          {"TagHead", "56 19 00*4"},
          {"TagDataFlag", "00"},
          {"TagData", "-"},
          {"TagDataLen", "00"},
          {"StatusFlags", "00"}}},
        {"C_tag_message_bad_crc_writes_nothing",
         CallGetTagMessage,
         kChannelRequest,
         Corrupt(tagReply, 10),
         ERR_CRC,
         {{"ControllerAddr", "00"},
          {"TagHead", "-"},
          {"TagDataFlag", "-"},
          {"TagData", "-"},
          {"TagDataLen", "-"},
          {"StatusFlags", "-"}}},
        {"A_acknowledge_reads_no_reply",
         CallAcknowledge,
         Hex("05 00 41 03 53"),
         {},
         RESULT_OK,
         {{"ControllerAddr", "00"}}},

        // ---- EAS messages and statistics ----
        {"L_eas_message_status_04_still_returns_0",
         CallGetEASMessage,
         Hex("05 00 4C E6 88"),
         Hex("08 01 04 11 22 33 52 9C"),
         RESULT_OK,
         {{"ControllerAddr", "01"},
          {"EASData", "11 22 33"},
          {"EASDataLen", "03"},
          {"StatusCode", "04"},
          {"StatusFlags", "00"}}},
        {"L_eas_message_five_byte_reply_copies_nothing",
         CallGetEASMessage,
         Hex("05 00 4C E6 88"),
         kPlainReply,
         RESULT_OK,
         {{"ControllerAddr", "01"},
          {"EASData", "-"},
          {"EASDataLen", "00"},
          {"StatusCode", "00"},
          {"StatusFlags", "00"}}},
        {"L_eas_message_four_byte_reply_copies_nothing",
         CallGetEASMessage,
         Hex("05 00 4C E6 88"),
         kFourByteReply,
         RESULT_OK,
         {{"ControllerAddr", "2A"},
          {"EASData", "-"},
          {"EASDataLen", "00"},
          {"StatusCode", "00"},
          {"StatusFlags", "08"}}},
        {"L_eas_message_bad_crc_writes_nothing",
         CallGetEASMessage,
         Hex("05 00 4C E6 88"),
         Corrupt(Hex("08 01 04 11 22 33 52 9C"), 4),
         ERR_CRC,
         {{"ControllerAddr", "00"},
          {"EASData", "-"},
          {"EASDataLen", "-"},
          {"StatusCode", "-"},
          {"StatusFlags", "-"}}},
        {"t_reads_three_statistics_records",
         CallStatisticalMsg,
         Hex("05 00 74 2D 35"),
         statisticsReply,
         RESULT_OK,
         {{"ControllerAddr", "01"},
          {"Stat1", "1234:05"},
          {"Stat2", "00FF:01"},
          {"Stat3", "8000:7F"},
          {"StatusFlags", "00"}}},
        {"t_status_13_returns_3_and_writes_nothing",
         CallStatisticalMsg,
         Hex("05 00 74 2D 35"),
         Reply(0x01, 0x13, Hex("34 12 05 FF 00 01 00 80 7F")),
         3,
         {{"ControllerAddr", "00"},
          {"Stat1", "-"},
          {"Stat2", "-"},
          {"Stat3", "-"},
          {"StatusFlags", "-"}}},
        {"t_bad_crc_writes_nothing",
         CallStatisticalMsg,
         Hex("05 00 74 2D 35"),
         Corrupt(statisticsReply, -1),
         ERR_CRC,
         {{"ControllerAddr", "00"},
          {"Stat1", "-"},
          {"Stat2", "-"},
          {"Stat3", "-"},
          {"StatusFlags", "-"}}},
        {"u_clears_statistics_status_50_sets_flags_5",
         CallClearStatisticalMsg,
         Hex("05 00 75 A4 24"),
         Hex("05 01 50 D3 4B"),
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"StatusFlags", "05"}}},

        // ---- Read and work parameters ----
        {"q_sends_the_read_parameters",
         [](OutParams& o, int h) { return SetReadParameterWith(o, h, 8, Hex("AA")); },
         readParamRequest,
         kPlainReply,
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"StatusFlags", "00"}}},
        {"q_bit_length_0_sends_no_bit_bytes",
         [](OutParams& o, int h) { return SetReadParameterWith(o, h, 0, Hex("AA")); },
         Request(0x00, 'q', Concat({readParams, Hex("00")})),
         kPlainReply,
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"StatusFlags", "00"}}},
        {"q_bit_length_9_sends_two_bit_bytes",
         [](OutParams& o, int h) { return SetReadParameterWith(o, h, 9, Hex("AA BB CC")); },
         Request(0x00, 'q', Concat({readParams, Hex("09 AA BB")})),
         kPlainReply,
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"StatusFlags", "00"}}},
        {"q_bit_length_255_sends_32_bit_bytes",
         [](OutParams& o, int h) { return SetReadParameterWith(o, h, 255, Sequence(0x40, 33)); },
         Request(0x00, 'q', Concat({readParams, Hex("FF"), Sequence(0x40, 32)})),
         kPlainReply,
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"StatusFlags", "00"}}},
        {"q_bit_length_108_sends_its_low_byte",
         [](OutParams& o, int h) { return SetReadParameterWith(o, h, 0x108, Hex("AA BB")); },
         Request(0x00, 'q', Concat({readParams, Hex("08 AA")})),
         kPlainReply,
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"StatusFlags", "00"}}},
        {"i_reads_the_read_parameters",
         CallGetReadParameter,
         Hex("05 00 69 49 FE"),
         readParamReply,
         RESULT_OK,
         {{"ControllerAddr", "01"},
          {"ReadParam1", "01"},
          {"ReadParam2", "02"},
          {"ReadParam3", "03"},
          {"ReadParam4", "04"},
          {"ReadParam5", "05"},
          {"ReadParamPair", "12 34"},
          {"BitLen", "08"},
          {"BitData", "AA"},
          {"StatusFlags", "00"}}},
        {"i_thirteen_byte_reply_leaves_BitData",
         CallGetReadParameter,
         Hex("05 00 69 49 FE"),
         Reply(0x01, 0x00, Concat({readParams, Hex("10")})),
         RESULT_OK,
         {{"ControllerAddr", "01"},
          {"ReadParam1", "01"},
          {"ReadParam2", "02"},
          {"ReadParam3", "03"},
          {"ReadParam4", "04"},
          {"ReadParam5", "05"},
          {"ReadParamPair", "12 34"},
          {"BitLen", "10"},
          {"BitData", "-"},
          {"StatusFlags", "00"}}},
        {"i_fourteen_byte_reply_copies_one_byte_whatever_BitLen",
         CallGetReadParameter,
         Hex("05 00 69 49 FE"),
         Reply(0x01, 0x00, Concat({readParams, Hex("40 CC")})),
         RESULT_OK,
         {{"ControllerAddr", "01"},
          {"ReadParam1", "01"},
          {"ReadParam2", "02"},
          {"ReadParam3", "03"},
          {"ReadParam4", "04"},
          {"ReadParam5", "05"},
          {"ReadParamPair", "12 34"},
          {"BitLen", "40"},
          {"BitData", "CC"},
          {"StatusFlags", "00"}}},
        {"i_status_31_returns_1_and_writes_nothing",
         CallGetReadParameter,
         Hex("05 00 69 49 FE"),
         Reply(0x01, 0x31, Concat({readParams, Hex("08 AA")})),
         1,
         {{"ControllerAddr", "00"},
          {"ReadParam1", "-"},
          {"ReadParam2", "-"},
          {"ReadParam3", "-"},
          {"ReadParam4", "-"},
          {"ReadParam5", "-"},
          {"ReadParamPair", "-"},
          {"BitLen", "-"},
          {"BitData", "-"},
          {"StatusFlags", "-"}}},
        {"i_bad_crc_writes_nothing",
         CallGetReadParameter,
         Hex("05 00 69 49 FE"),
         Corrupt(readParamReply, 11),
         ERR_CRC,
         {{"ControllerAddr", "00"},
          {"ReadParam1", "-"},
          {"ReadParam2", "-"},
          {"ReadParam3", "-"},
          {"ReadParam4", "-"},
          {"ReadParam5", "-"},
          {"ReadParamPair", "-"},
          {"BitLen", "-"},
          {"BitData", "-"},
          {"StatusFlags", "-"}}},
        {"j_sends_the_work_parameters",
         CallSetWorkParameter,
         Hex("09 00 6A 01 02 03 04 E2 1A"),
         kPlainReply,
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"StatusFlags", "00"}}},
        {"k_reads_the_work_parameters_status_40_sets_flags_4",
         CallGetWorkParameter,
         Hex("05 00 6B 5B DD"),
         Hex("09 01 40 01 02 03 04 F0 32"),
         RESULT_OK,
         {{"ControllerAddr", "01"},
          {"WorkParam1", "01"},
          {"WorkParam2", "02"},
          {"WorkParam3", "03"},
          {"WorkParam4", "04"},
          {"StatusFlags", "04"}}},

        // ---- EAS work style and alarm rules ----
        {"s_status_20_sets_flags_0_not_2",
         CallSetEASWorkStyle,
         Hex("07 00 73 A1 B2 56 4F"),
         Reply(0x01, 0x20),
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"EASWorkStyle", "A1 B2"}, {"StatusFlags", "00"}}},
        {"s_status_03_returns_3_and_still_writes_the_address",
         CallSetEASWorkStyle,
         Hex("07 00 73 A1 B2 56 4F"),
         Reply(0x09, 0x03),
         3,
         {{"ControllerAddr", "09"}, {"EASWorkStyle", "A1 B2"}, {"StatusFlags", "-"}}},
        {"g_reads_the_work_style",
         CallGetEASWorkStyle,
         Hex("05 00 67 37 17"),
         Hex("07 01 00 A1 B2 51 3C"),
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"EASWorkStyle", "A1 B2"}, {"StatusFlags", "00"}}},
        {"g_status_05_writes_only_the_address",
         CallGetEASWorkStyle,
         Hex("05 00 67 37 17"),
         Reply(0x01, 0x05, Hex("A1 B2")),
         5,
         {{"ControllerAddr", "01"}, {"EASWorkStyle", "-"}, {"StatusFlags", "-"}}},
        {"g_bad_crc_writes_not_even_the_address",
         CallGetEASWorkStyle,
         Hex("05 00 67 37 17"),
         Corrupt(Hex("07 01 00 A1 B2 51 3C"), 4),
         ERR_CRC,
         {{"ControllerAddr", "00"}, {"EASWorkStyle", "-"}, {"StatusFlags", "-"}}},
        {"f_always_sends_130_bytes_with_the_low_byte_of_the_param",
         [](OutParams& o, int h) {
             // Local buffers go in through In instead of Buffer here, so the rules have no names,
             // and the row's expected list holds only the address and the flags.
             Bytes rule1(TALVEX_ALARM_RULE_SIZE, 0x11);
             // A fill unlike that of rule1, so the request shows the order of the data: the param,
             // 62 bytes of 11, then 62 bytes of 22.
             Bytes rule2(TALVEX_ALARM_RULE_SIZE, 0x22);
             // 0x1FF goes out as FF. One param byte and two rules of 62 bytes make 125 data bytes,
             // and 5 of framing bring the frame to the 130 in the row's name.
             return SetEASAlarmRules(o.Addr(), 0x1FF, o.In(rule1.data()), o.In(rule2.data()),
                                     o.Flags(), h);
         },
         Request(0x00, 'f',
                 Concat({Hex("FF"), Bytes(TALVEX_ALARM_RULE_SIZE, 0x11),
                         Bytes(TALVEX_ALARM_RULE_SIZE, 0x22)})),
         kPlainReply,
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"StatusFlags", "00"}}},
        {"r_reads_the_alarm_rules_status_30_sets_flags_3",
         CallGetEASAlarmRules,
         Hex("05 00 72 1B 50"),
         Reply(0x01, 0x30,
               Concat({Hex("07"), Bytes(TALVEX_ALARM_RULE_SIZE, 0x33),
                       Bytes(TALVEX_ALARM_RULE_SIZE, 0x44)})),
         RESULT_OK,
         {{"ControllerAddr", "01"},
          {"AlarmRuleParam", "07"},
          {"AlarmRule1", "33*62"},
          {"AlarmRule2", "44*62"},
          {"StatusFlags", "03"}}},
        {"r_five_byte_reply_reads_its_crc_then_zeros",
         CallGetEASAlarmRules,
         Hex("05 00 72 1B 50"),
         kPlainReply,
         RESULT_OK,
         {{"ControllerAddr", "01"},
          {"AlarmRuleParam", "56"},
          {"AlarmRule1", "19 00*61"},
          {"AlarmRule2", "00*62"},
          {"StatusFlags", "00"}}},

        // ---- Document number and prompts ----
        {"d_sends_the_number_low_byte_first_and_the_document",
         [](OutParams& o, int h) { return SetDocAndNumWith(o, h, 2, Hex("41 42")); },
         Hex("0B 00 64 00 34 12 02 41 42 20 A4"),
         docReply,
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"StatusFlags", "01"}}},
        {"d_empty_document_sends_nine_bytes",
         [](OutParams& o, int h) { return SetDocAndNumWith(o, h, 0, Hex("41")); },
         Request(0x00, 'd', Hex("00 34 12 00")),
         kPlainReply,
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"StatusFlags", "00"}}},
        {"d_document_of_181_bytes_sends_190",
         [](OutParams& o, int h) { return SetDocAndNumWith(o, h, 181, Sequence(0x00, 181)); },
         Request(0x00, 'd', Concat({Hex("00 34 12 B5"), Sequence(0x00, 181)})),
         kPlainReply,
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"StatusFlags", "00"}}},
        {"d_length_105_sends_five_document_bytes",
         [](OutParams& o, int h) { return SetDocAndNumWith(o, h, 0x105, Sequence(0x61, 6)); },
         Request(0x00, 'd', Concat({Hex("00 34 12 05"), Sequence(0x61, 5)})),
         kPlainReply,
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"StatusFlags", "00"}}},
        {"d_status_0E_returns_14_and_writes_nothing",
         [](OutParams& o, int h) { return SetDocAndNumWith(o, h, 2, Hex("41 42")); },
         Hex("0B 00 64 00 34 12 02 41 42 20 A4"),
         Reply(0x01, 0x0E),
         14,
         {{"ControllerAddr", "00"}, {"StatusFlags", "-"}}},
        {"n_sends_the_number_low_byte_first",
         CallSetReadedNum,
         Hex("08 00 6E 00 00 FF F6 11"),
         docReply,
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"StatusFlags", "01"}}},
        {"W_sends_the_voice_byte_after_a_zero",
         CallSetVoiceNotify,
         Hex("07 00 57 00 02 A0 2C"),
         docReply,
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"StatusFlags", "01"}}},
        {"W_sends_the_low_byte_status_0E_returns_14",
         [](OutParams& o, int h) { return SetVoiceNotify(o.Addr(), 0x102, o.Flags(), h); },
         Hex("07 00 57 00 02 A0 2C"),
         Reply(0x01, 0x0E),
         14,
         {{"ControllerAddr", "00"}, {"StatusFlags", "-"}}},

        // ---- Relay, buzzer, LEDs and inventory switches ----
        {"O_sends_the_relay_byte",
         CallSetRelay,
         Hex("06 00 4F 01 9C 9C"),
         kPlainReply,
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"StatusFlags", "00"}}},
        {"O_status_0F_returns_15_and_writes_nothing",
         CallSetRelay,
         Hex("06 00 4F 01 9C 9C"),
         Reply(0x01, 0x0F),
         15,
         {{"ControllerAddr", "00"}, {"StatusFlags", "-"}}},
        {"B_sends_six_bytes_status_80_sets_flags_8",
         CallBuzzerAndLEDControl,
         Hex("0B 00 42 01 02 03 04 05 06 E9 58"),
         Reply(0x01, 0x80),
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"StatusFlags", "08"}}},
        {"r_SetInventoryStatus_sends_one_byte",
         [](OutParams& o, int h) { return SetInventoryStatus(o.Addr(), 1, o.Flags(), h); },
         Hex("06 00 72 01 46 9A"),
         kPlainReply,
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"StatusFlags", "00"}}},
        {"r_EnableInventoty_sends_the_same_request",
         [](OutParams& o, int h) { return EnableInventoty(o.Addr(), 1, o.Flags(), h); },
         Hex("06 00 72 01 46 9A"),
         kPlainReply,
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"StatusFlags", "00"}}},
        {"r_SetInventoryStatus_sends_the_low_byte",
         [](OutParams& o, int h) { return SetInventoryStatus(o.Addr(), 0x100, o.Flags(), h); },
         Request(0x00, 'r', Hex("00")),
         kPlainReply,
         RESULT_OK,
         {{"ControllerAddr", "01"}, {"StatusFlags", "00"}}},
    };
}

}  // namespace

// googletest looks for PrintTo in the namespace of the printed type, so this stays outside the
// unnamed namespace. A failing test then shows the row's name instead of a dump of its bytes.
void PrintTo(const ExportCase& row, std::ostream* out)
{
    *out << row.name;
}

// The reference stays valid until the program ends, and later calls return the same rows, so
// callers may keep pointers into the table.
const std::vector<ExportCase>& ExportCases()
{
    // Built on the first call, once even if several threads make it. MakeCases copies shared
    // frames such as kPlainReply, so the first call has to come after this file's constants have
    // been initialised.
    static const std::vector<ExportCase> cases = MakeCases();
    return cases;
}

// Gives a call together with its request and no reply or expected outcome, for tests that supply
// those themselves. A new wrapper needs a row here as well as its rows in MakeCases.
const std::vector<ExportCall>& ExportCalls()
{
    // A row's frame must be what its wrapper sends with the arguments fixed above: the 1 and 2 in
    // CallSetControllerAddr are the 01 02 here. The frame for SetEASAlarmRules is put together by
    // Request, where 0x66 is the command f and 07 the low byte of 0x107.
    static const std::vector<ExportCall> calls = {
        {"GetControllerInfo", CallGetControllerInfo, Hex("05 00 47 35 36")},
        {"SetControllerAddr", CallSetControllerAddr, Hex("07 00 4B 01 02 4E 15")},
        {"ModeSwitch", CallModeSwitch, Hex("06 00 4D 01 2C AF")},
        {"IRDirectionSetting", CallIRDirectionSetting, Hex("06 00 4E 01 44 85")},
        {"GetControllerReaderConnectionStatus", CallGetReaderConnection, Hex("05 00 5A 51 FD")},
        {"SetClock", CallSetClock, Hex("0B 00 40 01 02 03 04 05 06 52 6F")},
        {"GetClock", CallGetClock, Hex("0B 00 40 00 00 00 00 00 00 D3 20")},
        {"ClearControllerBuffer", CallClearControllerBuffer, Hex("05 00 44 AE 04")},
        {"ConfigureController", CallConfigureController,
         Hex("0C 00 46 01 02 03 04 05 06 07 03 DC")},
        {"GetControllerConfig", CallGetControllerConfig, Hex("05 00 52 19 71")},
        {"GetChannelMessage", CallGetChannelMessage, kChannelRequest},
        {"GetTagMessage", CallGetTagMessage, kChannelRequest},
        {"Acknowledge", CallAcknowledge, Hex("05 00 41 03 53")},
        {"GetEASMessage", CallGetEASMessage, Hex("05 00 4C E6 88")},
        {"StatisticalMsg", CallStatisticalMsg, Hex("05 00 74 2D 35")},
        {"ClearStatisticalMsg", CallClearStatisticalMsg, Hex("05 00 75 A4 24")},
        {"GetActiveData", CallGetActiveData, {}},
        {"SetReadParameter", CallSetReadParameter,
         Hex("0E 00 71 01 02 03 04 05 12 34 08 AA 37 92")},
        {"GetReadParameter", CallGetReadParameter, Hex("05 00 69 49 FE")},
        {"SetWorkParameter", CallSetWorkParameter, Hex("09 00 6A 01 02 03 04 E2 1A")},
        {"GetWorkParameter", CallGetWorkParameter, Hex("05 00 6B 5B DD")},
        {"SetEASWorkStyle", CallSetEASWorkStyle, Hex("07 00 73 A1 B2 56 4F")},
        {"GetEASWorkStyle", CallGetEASWorkStyle, Hex("05 00 67 37 17")},
        {"SetEASAlarmRules", CallSetEASAlarmRules,
         Request(0x00, 0x66,
                 Concat({Hex("07"), Bytes(TALVEX_ALARM_RULE_SIZE, 0x11),
                         Bytes(TALVEX_ALARM_RULE_SIZE, 0x22)}))},
        {"GetEASAlarmRules", CallGetEASAlarmRules, Hex("05 00 72 1B 50")},
        {"SetDocAndNum", CallSetDocAndNum, Hex("0B 00 64 00 34 12 02 41 42 20 A4")},
        {"SetReadedNum", CallSetReadedNum, Hex("08 00 6E 00 00 FF F6 11")},
        {"SetVoiceNotify", CallSetVoiceNotify, Hex("07 00 57 00 02 A0 2C")},
        {"SetRelay", CallSetRelay, Hex("06 00 4F 01 9C 9C")},
        {"BuzzerAndLEDControl", CallBuzzerAndLEDControl, Hex("0B 00 42 01 02 03 04 05 06 E9 58")},
        {"SetInventoryStatus", CallSetInventoryStatus, Hex("06 00 72 01 46 9A")},
        {"EnableInventoty", CallEnableInventoty, Hex("06 00 72 01 46 9A")},
    };
    return calls;
}

// Does for these rows what the overload above does for the cases; the name is the exported
// function's own, so a failure points straight at the call.
void PrintTo(const ExportCall& row, std::ostream* out)
{
    *out << row.name;
}

}  // namespace talvex::test
