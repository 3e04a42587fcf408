// Every command export: its call frame (bad handles and empty slots answer
// 55, then a NULL pointer argument 255; both send nothing and write nothing)
// and the request it sends.
#include <gtest/gtest.h>

#include <ostream>

#include <climits>
#include <cstring>
#include <vector>

#include "fake_test.h"
#include "null_in_turn.h"

namespace talvex::test {
namespace {

// Every argument an export can be given, with the values the request frames below carry.
struct Args : NullInTurn {
    Args()
    {
        std::memset(out, kUnwritten, sizeof out);
        std::memset(data, kUnwritten, sizeof data);
        std::memset(rule1, 0x11, sizeof rule1);
        std::memset(rule2, 0x22, sizeof rule2);
        for (StatRecord& stat : stats) {
            stat.Value16 = 0xA5A5;
            stat.Value8 = kUnwritten;
        }
    }

    // Every byte an export could write, in a fixed order.
    Bytes Snapshot() const
    {
        Bytes bytes{address, mode, irDirection};
        const auto add = [&](const void* from, std::size_t size) {
            const auto* first = static_cast<const std::uint8_t*>(from);
            bytes.insert(bytes.end(), first, first + size);
        };
        add(out, sizeof out);
        add(data, sizeof data);
        for (const StatRecord& stat : stats) {
            add(&stat.Value16, sizeof stat.Value16);
            add(&stat.Value8, sizeof stat.Value8);
        }
        add(&length, sizeof length);
        return bytes;
    }

    unsigned char address = 0x00;
    unsigned char mode = 0x01;
    unsigned char irDirection = 0x01;
    unsigned char clock[6] = {1, 2, 3, 4, 5, 6};
    unsigned char pair[2] = {0x12, 0x34};
    unsigned char bits[1] = {0xAA};
    unsigned char style[2] = {0xA1, 0xB2};
    unsigned char rule1[TALVEX_ALARM_RULE_SIZE] = {};
    unsigned char rule2[TALVEX_ALARM_RULE_SIZE] = {};
    unsigned char doc[2] = {0x41, 0x42};
    unsigned short docNum = 0x1234;
    unsigned short readedNum = 0xFF00;
    unsigned char out[8] = {};  // one-byte outs; out[0] is always StatusFlags
    unsigned char data[TALVEX_ACTIVE_DATA_NET_SIZE] = {};
    StatRecord stats[3] = {};
    int length = kUnwritten;
};

struct ExportRow {
    const char* name;
    int (*call)(Args&, int portHandle);
    Bytes request;  // empty: the export sends nothing
    friend void PrintTo(const ExportRow& row, std::ostream* out) { *out << row.name; }
};

unsigned char* Flags(Args& a)
{
    return a.P(&a.out[0]);
}

const ExportRow kExports[] = {
    {"GetControllerInfo",
     [](Args& a, int h) {
         return GetControllerInfo(a.P(&a.address), a.P(&a.out[1]), a.P(&a.out[2]), a.P(&a.out[3]),
                                  Flags(a), h);
     },
     Hex("05 00 47 35 36")},
    {"SetControllerAddr",
     [](Args& a, int h) { return SetControllerAddr(a.P(&a.address), 1, 2, Flags(a), h); },
     Hex("07 00 4B 01 02 4E 15")},
    {"ModeSwitch",
     [](Args& a, int h) { return ModeSwitch(a.P(&a.address), a.P(&a.mode), Flags(a), h); },
     Hex("06 00 4D 01 2C AF")},
    {"IRDirectionSetting",
     [](Args& a, int h) {
         return IRDirectionSetting(a.P(&a.address), a.P(&a.irDirection), Flags(a), h);
     },
     Hex("06 00 4E 01 44 85")},
    {"GetControllerReaderConnectionStatus",
     [](Args& a, int h) {
         return GetControllerReaderConnectionStatus(a.P(&a.address), a.P(&a.out[1]), Flags(a), h);
     },
     Hex("05 00 5A 51 FD")},
    {"SetClock",
     [](Args& a, int h) { return SetClock(a.P(&a.address), a.P(a.clock), Flags(a), h); },
     Hex("0B 00 40 01 02 03 04 05 06 52 6F")},
    {"GetClock", [](Args& a, int h) { return GetClock(a.P(&a.address), a.P(a.data), Flags(a), h); },
     Hex("0B 00 40 00 00 00 00 00 00 D3 20")},
    {"ClearControllerBuffer",
     [](Args& a, int h) { return ClearControllerBuffer(a.P(&a.address), Flags(a), h); },
     Hex("05 00 44 AE 04")},
    {"ConfigureController",
     [](Args& a, int h) {
         return ConfigureController(a.P(&a.address), 1, 2, 3, 4, 5, 6, 7, Flags(a), h);
     },
     Hex("0C 00 46 01 02 03 04 05 06 07 03 DC")},
    {"GetControllerConfig",
     [](Args& a, int h) {
         return GetControllerConfig(a.P(&a.address), a.P(&a.out[1]), a.P(&a.out[2]), a.P(&a.out[3]),
                                    a.P(&a.out[4]), a.P(&a.out[5]), a.P(&a.out[6]), a.P(&a.out[7]),
                                    Flags(a), h);
     },
     Hex("05 00 52 19 71")},
    {"GetChannelMessage",
     [](Args& a, int h) {
         return GetChannelMessage(a.P(&a.address), a.P(a.data), a.P(&a.out[1]), a.P(&a.out[2]),
                                  Flags(a), h);
     },
     Hex("05 00 43 11 70")},
    {"GetTagMessage",
     [](Args& a, int h) {
         return GetTagMessage(a.P(&a.address), a.P(a.data), a.P(&a.out[1]), a.P(a.data + 16),
                              a.P(&a.out[2]), Flags(a), h);
     },
     Hex("05 00 43 11 70")},
    {"Acknowledge", [](Args& a, int h) { return Acknowledge(a.P(&a.address), h); },
     Hex("05 00 41 03 53")},
    {"GetEASMessage",
     [](Args& a, int h) {
         return GetEASMessage(a.P(&a.address), a.P(a.data), a.P(&a.out[1]), a.P(&a.out[2]),
                              Flags(a), h);
     },
     Hex("05 00 4C E6 88")},
    {"StatisticalMsg",
     [](Args& a, int h) {
         return StatisticalMsg(a.P(&a.address), a.P(&a.stats[0]), a.P(&a.stats[1]),
                               a.P(&a.stats[2]), Flags(a), h);
     },
     Hex("05 00 74 2D 35")},
    {"ClearStatisticalMsg",
     [](Args& a, int h) { return ClearStatisticalMsg(a.P(&a.address), Flags(a), h); },
     Hex("05 00 75 A4 24")},
    {"GetActiveData",
     [](Args& a, int h) { return GetActiveData(a.P(a.data), a.P(&a.length), h); },
     {}},
    {"SetReadParameter",
     [](Args& a, int h) {
         return SetReadParameter(a.P(&a.address), 1, 2, 3, 4, 5, a.P(a.pair), 8, a.P(a.bits),
                                 Flags(a), h);
     },
     Hex("0E 00 71 01 02 03 04 05 12 34 08 AA 37 92")},
    // A buffer of no bytes is never read, so it may be NULL.
    {"SetReadParameter_no_bits_from_NULL",
     [](Args& a, int h) {
         return SetReadParameter(a.P(&a.address), 1, 2, 3, 4, 5, a.P(a.pair), 0, nullptr, Flags(a),
                                 h);
     },
     Hex("0D 00 71 01 02 03 04 05 12 34 00 A7 FC")},
    {"GetReadParameter",
     [](Args& a, int h) {
         return GetReadParameter(a.P(&a.address), a.P(&a.out[1]), a.P(&a.out[2]), a.P(&a.out[3]),
                                 a.P(&a.out[4]), a.P(&a.out[5]), a.P(a.data), a.P(&a.out[6]),
                                 a.P(a.data + 8), Flags(a), h);
     },
     Hex("05 00 69 49 FE")},
    {"SetWorkParameter",
     [](Args& a, int h) { return SetWorkParameter(a.P(&a.address), 1, 2, 3, 4, Flags(a), h); },
     Hex("09 00 6A 01 02 03 04 E2 1A")},
    {"GetWorkParameter",
     [](Args& a, int h) {
         return GetWorkParameter(a.P(&a.address), a.P(&a.out[1]), a.P(&a.out[2]), a.P(&a.out[3]),
                                 a.P(&a.out[4]), Flags(a), h);
     },
     Hex("05 00 6B 5B DD")},
    {"SetEASWorkStyle",
     [](Args& a, int h) { return SetEASWorkStyle(a.P(&a.address), a.P(a.style), Flags(a), h); },
     Hex("07 00 73 A1 B2 56 4F")},
    {"GetEASWorkStyle",
     [](Args& a, int h) { return GetEASWorkStyle(a.P(&a.address), a.P(a.data), Flags(a), h); },
     Hex("05 00 67 37 17")},
    {"SetEASAlarmRules",
     [](Args& a, int h) {
         return SetEASAlarmRules(a.P(&a.address), 0x107, a.P(a.rule1), a.P(a.rule2), Flags(a), h);
     },
     Reply(0x00,
           0x66,
           Concat({Hex("07"), Bytes(TALVEX_ALARM_RULE_SIZE, 0x11),
                   Bytes(TALVEX_ALARM_RULE_SIZE, 0x22)}))},
    {"GetEASAlarmRules",
     [](Args& a, int h) {
         return GetEASAlarmRules(a.P(&a.address), a.P(&a.out[1]), a.P(a.data), a.P(a.data + 64),
                                 Flags(a), h);
     },
     Hex("05 00 72 1B 50")},
    {"SetDocAndNum",
     [](Args& a, int h) {
         return SetDocAndNum(a.P(&a.address), a.P(&a.docNum), 2, a.P(a.doc), Flags(a), h);
     },
     Hex("0B 00 64 00 34 12 02 41 42 20 A4")},
    {"SetDocAndNum_no_document_from_NULL",
     [](Args& a, int h) {
         return SetDocAndNum(a.P(&a.address), a.P(&a.docNum), 0, nullptr, Flags(a), h);
     },
     Hex("09 00 64 00 34 12 00 FB FD")},
    {"SetReadedNum",
     [](Args& a, int h) { return SetReadedNum(a.P(&a.address), a.P(&a.readedNum), Flags(a), h); },
     Hex("08 00 6E 00 00 FF F6 11")},
    {"SetVoiceNotify",
     [](Args& a, int h) { return SetVoiceNotify(a.P(&a.address), 2, Flags(a), h); },
     Hex("07 00 57 00 02 A0 2C")},
    {"SetRelay", [](Args& a, int h) { return SetRelay(a.P(&a.address), 1, Flags(a), h); },
     Hex("06 00 4F 01 9C 9C")},
    {"BuzzerAndLEDControl",
     [](Args& a, int h) {
         return BuzzerAndLEDControl(a.P(&a.address), 1, 2, 3, 4, 5, 6, Flags(a), h);
     },
     Hex("0B 00 42 01 02 03 04 05 06 E9 58")},
    {"SetInventoryStatus",
     [](Args& a, int h) { return SetInventoryStatus(a.P(&a.address), 1, Flags(a), h); },
     Hex("06 00 72 01 46 9A")},
    {"EnableInventoty",
     [](Args& a, int h) { return EnableInventoty(a.P(&a.address), 1, Flags(a), h); },
     Hex("06 00 72 01 46 9A")},
};

class CommandExportTest : public FakeTest, public ::testing::WithParamInterface<ExportRow> {};

TEST_P(CommandExportTest, BadHandleOrEmptySlotAnswers55AndTouchesNothing)
{
    const int closed = OpenSerial();
    ASSERT_EQ(CloseSpecComPort(closed), RESULT_OK);
    fake::ClearLog();
    for (const int handle : {0, -1, INT_MIN, 256, 255, closed}) {
        SCOPED_TRACE(::testing::Message() << "handle " << handle);
        Args args;
        const Bytes before = args.Snapshot();
        EXPECT_EQ(GetParam().call(args, handle), ERR_INVALID_HANDLE);
        EXPECT_EQ(args.Snapshot(), before);
    }
    EXPECT_TRUE(fake::Log().empty()) << "no platform call at all";
}

// How many pointer arguments the row's export takes.
int PointerArguments(const ExportRow& row)
{
    Args args;
    row.call(args, 0);
    return args.pointers;
}

TEST_P(CommandExportTest, NullPointerAnswers255AndTouchesNothing)
{
    const int handle = OpenSerial();
    const int count = PointerArguments(GetParam());
    ASSERT_GT(count, 0);
    for (int nullAt = 0; nullAt < count; ++nullAt) {
        SCOPED_TRACE(::testing::Message() << "pointer argument " << nullAt << " NULL");
        Args args;
        args.nullAt = nullAt;
        const Bytes before = args.Snapshot();
        EXPECT_EQ(GetParam().call(args, handle), ERR_INVALID_ARGUMENT);
        EXPECT_EQ(args.Snapshot(), before);
    }
    EXPECT_TRUE(fake::Log().empty()) << "no platform call at all";
}

TEST_P(CommandExportTest, BadHandleIsReportedBeforeANullPointer)
{
    const int closed = OpenSerial();
    ASSERT_EQ(CloseSpecComPort(closed), RESULT_OK);
    fake::ClearLog();
    for (int nullAt = 0; nullAt < PointerArguments(GetParam()); ++nullAt) {
        for (const int handle : {0, closed}) {
            Args args;
            args.nullAt = nullAt;
            EXPECT_EQ(GetParam().call(args, handle), ERR_INVALID_HANDLE)
                << "pointer argument " << nullAt << ", handle " << handle;
        }
    }
    EXPECT_TRUE(fake::Log().empty());
}

TEST_P(CommandExportTest, SendsItsRequest)
{
    const int handle = OpenSerial();
    Args args;
    GetParam().call(args, handle);
    const auto frames = fake::Frames();
    if (GetParam().request.empty()) {
        EXPECT_TRUE(frames.empty());
    } else {
        EXPECT_EQ(frames, std::vector<Bytes>{GetParam().request});
    }
}

INSTANTIATE_TEST_SUITE_P(Exports,
                         CommandExportTest,
                         ::testing::ValuesIn(kExports),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace talvex::test
