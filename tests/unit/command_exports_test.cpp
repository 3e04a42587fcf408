// Every command export: its call frame (bad handles and empty slots answer
// 55, send nothing and write nothing) and the request it sends.
#include <gtest/gtest.h>

#include <ostream>

#include <climits>
#include <cstring>
#include <vector>

#include "fake_test.h"

namespace talvex::test {
namespace {

constexpr unsigned char kUnwritten = 0xA5;

// Every argument an export can be given, with the values of the wire examples.
struct Args {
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
    ByteVector Snapshot() const
    {
        // Sized once: GCC 12 at -O3 reports a false overflow in a vector
        // that grows here.
        constexpr std::size_t kStatBytes = sizeof(StatRecord::Value16) + sizeof(StatRecord::Value8);
        ByteVector bytes(sizeof address + sizeof mode + sizeof irDirection + sizeof out +
                         sizeof data + std::size(stats) * kStatBytes + sizeof length);
        std::size_t at = 0;
        const auto add = [&](const void* from, std::size_t size) {
            std::memcpy(bytes.data() + at, from, size);
            at += size;
        };
        add(&address, sizeof address);
        add(&mode, sizeof mode);
        add(&irDirection, sizeof irDirection);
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
    ByteVector request;  // empty: the export sends nothing
    friend void PrintTo(const ExportRow& row, std::ostream* out) { *out << row.name; }
};

unsigned char* Flags(Args& a)
{
    return &a.out[0];
}

const ExportRow kExports[] = {
    {"GetControllerInfo",
     [](Args& a, int h) {
         return GetControllerInfo(&a.address, &a.out[1], &a.out[2], &a.out[3], Flags(a), h);
     },
     Hex("05 00 47 35 36")},
    {"SetControllerAddr",
     [](Args& a, int h) { return SetControllerAddr(&a.address, 1, 2, Flags(a), h); },
     Hex("07 00 4B 01 02 4E 15")},
    {"ModeSwitch", [](Args& a, int h) { return ModeSwitch(&a.address, &a.mode, Flags(a), h); },
     Hex("06 00 4D 01 2C AF")},
    {"IRDirectionSetting",
     [](Args& a, int h) { return IRDirectionSetting(&a.address, &a.irDirection, Flags(a), h); },
     Hex("06 00 4E 01 44 85")},
    {"GetControllerReaderConnectionStatus",
     [](Args& a, int h) {
         return GetControllerReaderConnectionStatus(&a.address, &a.out[1], Flags(a), h);
     },
     Hex("05 00 5A 51 FD")},
    {"SetClock", [](Args& a, int h) { return SetClock(&a.address, a.clock, Flags(a), h); },
     Hex("0B 00 40 01 02 03 04 05 06 52 6F")},
    {"GetClock", [](Args& a, int h) { return GetClock(&a.address, a.data, Flags(a), h); },
     Hex("0B 00 40 00 00 00 00 00 00 D3 20")},
    {"ClearControllerBuffer",
     [](Args& a, int h) { return ClearControllerBuffer(&a.address, Flags(a), h); },
     Hex("05 00 44 AE 04")},
    {"ConfigureController",
     [](Args& a, int h) {
         return ConfigureController(&a.address, 1, 2, 3, 4, 5, 6, 7, Flags(a), h);
     },
     Hex("0C 00 46 01 02 03 04 05 06 07 03 DC")},
    {"GetControllerConfig",
     [](Args& a, int h) {
         return GetControllerConfig(&a.address, &a.out[1], &a.out[2], &a.out[3], &a.out[4],
                                    &a.out[5], &a.out[6], &a.out[7], Flags(a), h);
     },
     Hex("05 00 52 19 71")},
    {"GetChannelMessage",
     [](Args& a, int h) {
         return GetChannelMessage(&a.address, a.data, &a.out[1], &a.out[2], Flags(a), h);
     },
     Hex("05 00 43 11 70")},
    {"GetTagMessage",
     [](Args& a, int h) {
         return GetTagMessage(&a.address, a.data, &a.out[1], a.data + 16, &a.out[2], Flags(a), h);
     },
     Hex("05 00 43 11 70")},
    {"Acknowledge", [](Args& a, int h) { return Acknowledge(&a.address, h); },
     Hex("05 00 41 03 53")},
    {"GetEASMessage",
     [](Args& a, int h) {
         return GetEASMessage(&a.address, a.data, &a.out[1], &a.out[2], Flags(a), h);
     },
     Hex("05 00 4C E6 88")},
    {"StatisticalMsg",
     [](Args& a, int h) {
         return StatisticalMsg(&a.address, &a.stats[0], &a.stats[1], &a.stats[2], Flags(a), h);
     },
     Hex("05 00 74 2D 35")},
    {"ClearStatisticalMsg",
     [](Args& a, int h) { return ClearStatisticalMsg(&a.address, Flags(a), h); },
     Hex("05 00 75 A4 24")},
    {"GetActiveData", [](Args& a, int h) { return GetActiveData(a.data, &a.length, h); }, {}},
    {"SetReadParameter",
     [](Args& a, int h) {
         return SetReadParameter(&a.address, 1, 2, 3, 4, 5, a.pair, 8, a.bits, Flags(a), h);
     },
     Hex("0E 00 71 01 02 03 04 05 12 34 08 AA 37 92")},
    {"GetReadParameter",
     [](Args& a, int h) {
         return GetReadParameter(&a.address, &a.out[1], &a.out[2], &a.out[3], &a.out[4], &a.out[5],
                                 a.data, &a.out[6], a.data + 8, Flags(a), h);
     },
     Hex("05 00 69 49 FE")},
    {"SetWorkParameter",
     [](Args& a, int h) { return SetWorkParameter(&a.address, 1, 2, 3, 4, Flags(a), h); },
     Hex("09 00 6A 01 02 03 04 E2 1A")},
    {"GetWorkParameter",
     [](Args& a, int h) {
         return GetWorkParameter(&a.address, &a.out[1], &a.out[2], &a.out[3], &a.out[4], Flags(a),
                                 h);
     },
     Hex("05 00 6B 5B DD")},
    {"SetEASWorkStyle",
     [](Args& a, int h) { return SetEASWorkStyle(&a.address, a.style, Flags(a), h); },
     Hex("07 00 73 A1 B2 56 4F")},
    {"GetEASWorkStyle",
     [](Args& a, int h) { return GetEASWorkStyle(&a.address, a.data, Flags(a), h); },
     Hex("05 00 67 37 17")},
    {"SetEASAlarmRules",
     [](Args& a, int h) {
         return SetEASAlarmRules(&a.address, 0x107, a.rule1, a.rule2, Flags(a), h);
     },
     Frame(0x00,
           0x66,
           Joined(Joined(Hex("07"), ByteVector(TALVEX_ALARM_RULE_SIZE, 0x11)),
                  ByteVector(TALVEX_ALARM_RULE_SIZE, 0x22)))},
    {"GetEASAlarmRules",
     [](Args& a, int h) {
         return GetEASAlarmRules(&a.address, &a.out[1], a.data, a.data + 64, Flags(a), h);
     },
     Hex("05 00 72 1B 50")},
    {"SetDocAndNum",
     [](Args& a, int h) { return SetDocAndNum(&a.address, &a.docNum, 2, a.doc, Flags(a), h); },
     Hex("0B 00 64 00 34 12 02 41 42 20 A4")},
    {"SetReadedNum",
     [](Args& a, int h) { return SetReadedNum(&a.address, &a.readedNum, Flags(a), h); },
     Hex("08 00 6E 00 00 FF F6 11")},
    {"SetVoiceNotify", [](Args& a, int h) { return SetVoiceNotify(&a.address, 2, Flags(a), h); },
     Hex("07 00 57 00 02 A0 2C")},
    {"SetRelay", [](Args& a, int h) { return SetRelay(&a.address, 1, Flags(a), h); },
     Hex("06 00 4F 01 9C 9C")},
    {"BuzzerAndLEDControl",
     [](Args& a, int h) { return BuzzerAndLEDControl(&a.address, 1, 2, 3, 4, 5, 6, Flags(a), h); },
     Hex("0B 00 42 01 02 03 04 05 06 E9 58")},
    {"SetInventoryStatus",
     [](Args& a, int h) { return SetInventoryStatus(&a.address, 1, Flags(a), h); },
     Hex("06 00 72 01 46 9A")},
    {"EnableInventoty", [](Args& a, int h) { return EnableInventoty(&a.address, 1, Flags(a), h); },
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
        const ByteVector before = args.Snapshot();
        EXPECT_EQ(GetParam().call(args, handle), ERR_INVALID_HANDLE);
        EXPECT_EQ(args.Snapshot(), before);
    }
    EXPECT_TRUE(fake::Log().empty()) << "no platform call at all";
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
        EXPECT_EQ(frames, std::vector<ByteVector>{GetParam().request});
    }
}

INSTANTIATE_TEST_SUITE_P(Exports,
                         CommandExportTest,
                         ::testing::ValuesIn(kExports),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace talvex::test
