// Every command family of the library against the simulator, over loopback
// TCP and over a pty.
#include <Talvex.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "library_link.h"
#include "sim_process.h"

namespace talvex::tools {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr unsigned char kNoMessage = 1;  // the simulator's status code for an empty queue

// Runs each test against its own simulator, on the medium the parameter names. Member order
// matters: sim_ must be up before link_ can connect to its station, and on destruction the link
// goes before the simulator does.
class CommandFamilies : public testing::TestWithParam<std::string> {
protected:
    // A fixed backlog and no further traffic, so that queues and counters
    // hold exactly what the seed made.
    std::vector<std::string> SimArgs() const
    {
        std::vector<std::string> args{"--seed",     "5", "--backlog", "6",
                                      "--interval", "0", "--info",    "0x0A,0x0B,0x0C"};
        args.push_back(GetParam() == "tcp" ? "--tcp" : "--pty");
        if (GetParam() == "tcp") {
            // Port 0 lets the system pick a free port; the real one comes from the simulator's
            // "listening" line, so parallel runs do not collide.
            args.push_back("127.0.0.1:0");
        }
        return args;
    }

    SimProcess sim_{SimArgs()};
    LibraryLink link_{sim_.First(GetParam())};
    // Starts at a value no test expects, so a check for 0 or 1 shows that a call really wrote the
    // flags.
    unsigned char flags_ = 0xEE;

    // A fatal failure here makes gtest skip the test body, so no test runs on a link that did not
    // open.
    void SetUp() override { ASSERT_EQ(link_.Result(), RESULT_OK); }
};

TEST_P(CommandFamilies, IdentityAddressModeDirectionAndReader)
{
    EXPECT_EQ(*link_.Address(), 0x01) << "the probe learns the controller's address";
    unsigned char info[3] = {};
    ASSERT_EQ(
        GetControllerInfo(link_.Address(), &info[0], &info[1], &info[2], &flags_, link_.Handle()),
        RESULT_OK);
    EXPECT_EQ(Bytes(info, info + 3), (Bytes{0x0A, 0x0B, 0x0C}));
    EXPECT_EQ(flags_, 0);

    // The call is addressed to the old address and changes the link's own copy through the
    // pointer. The calls below pass the same pointer and so reach the controller at 0x07; without
    // the update they would go to an address it has left.
    ASSERT_EQ(SetControllerAddr(link_.Address(), 0x07, 0x00, &flags_, link_.Handle()), RESULT_OK);
    EXPECT_EQ(*link_.Address(), 0x07) << "the reply comes from the new address";

    unsigned char mode = 0x02;
    ASSERT_EQ(ModeSwitch(link_.Address(), &mode, &flags_, link_.Handle()), RESULT_OK);
    EXPECT_EQ(mode, 0x02);
    unsigned char direction = 0x01;
    ASSERT_EQ(IRDirectionSetting(link_.Address(), &direction, &flags_, link_.Handle()), RESULT_OK);
    EXPECT_EQ(direction, 0x01);
    unsigned char connected = 0;
    ASSERT_EQ(
        GetControllerReaderConnectionStatus(link_.Address(), &connected, &flags_, link_.Handle()),
        RESULT_OK);
    EXPECT_EQ(connected, 1);
}

TEST_P(CommandFamilies, ClockRunsFromWhereItWasSet)
{
    unsigned char set[6] = {30, 2, 3, 4, 5, 6};
    ASSERT_EQ(SetClock(link_.Address(), set, &flags_, link_.Handle()), RESULT_OK);
    unsigned char clock[TALVEX_CLOCK_DATA_SIZE] = {};
    ASSERT_EQ(GetClock(link_.Address(), clock, &flags_, link_.Handle()), RESULT_OK);
    // The last byte is left out because the clock runs on. Starting it at 6 leaves it far from a
    // carry, so the first five bytes can be compared exactly.
    EXPECT_EQ(Bytes(clock, clock + 5), (Bytes{30, 2, 3, 4, 5}));
    EXPECT_GE(clock[5], 6);
    // Allows three seconds between setting and reading, for a slow machine.
    EXPECT_LE(clock[5], 9);

    // The second byte, 13, is no month. The refusal comes back as the return value 2, not through
    // the flags.
    unsigned char noDate[6] = {30, 13, 1, 0, 0, 0};
    EXPECT_EQ(SetClock(link_.Address(), noDate, &flags_, link_.Handle()), 2);
}

TEST_P(CommandFamilies, ConfigurationComesBackAsSet)
{
    // The fourth value, 0x104, does not fit in a byte. Only its low byte travels, 0x104 & 0xFF =
    // 4, which is what the comparison below expects in that place.
    ASSERT_EQ(
        ConfigureController(link_.Address(), 1, 2, 3, 0x104, 5, 6, 7, &flags_, link_.Handle()),
        RESULT_OK);
    unsigned char config[7] = {};
    ASSERT_EQ(GetControllerConfig(link_.Address(), &config[0], &config[1], &config[2], &config[3],
                                  &config[4], &config[5], &config[6], &flags_, link_.Handle()),
              RESULT_OK);
    EXPECT_EQ(Bytes(config, config + 7), (Bytes{1, 2, 3, 4, 5, 6, 7}));
}

TEST_P(CommandFamilies, TagMessagesStayUntilAcknowledged)
{
    unsigned char head[TALVEX_TAG_HEAD_SIZE] = {};
    unsigned char flag = 0;
    unsigned char data[TALVEX_TAG_DATA_SIZE] = {};
    // 0xFF marks "not written". The loop below relies on the same mark to recognise an empty
    // queue, since the call returns RESULT_OK either way.
    unsigned char length = 0xFF;
    ASSERT_EQ(GetTagMessage(link_.Address(), head, &flag, data, &length, &flags_, link_.Handle()),
              RESULT_OK);
    EXPECT_EQ(Bytes(head + 2, head + 5), (Bytes{1, 0, 0})) << "pass 1, the person";
    EXPECT_EQ(flag, 0);

    unsigned char channel[TALVEX_CHANNEL_DATA_SIZE] = {};
    unsigned char channelLength = 0;
    unsigned char code = 0xEE;
    // Nothing was acknowledged since the tag read, so this other command must return the same
    // queue entry. Its first six bytes are the head seen above.
    ASSERT_EQ(
        GetChannelMessage(link_.Address(), channel, &channelLength, &code, &flags_, link_.Handle()),
        RESULT_OK);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(channelLength, 7) << "unacknowledged, the same message again";
    EXPECT_EQ(Bytes(channel, channel + 6), Bytes(head, head + 6));

    // The message read above is already counted, and the loop starts by acknowledging it.
    // Acknowledging before reading is what moves the queue on; the other way round, the first
    // message would be counted twice.
    int messages = 1;
    int tags = 0;
    while (true) {
        ASSERT_EQ(Acknowledge(link_.Address(), link_.Handle()), RESULT_OK);
        // Must be reset on every pass: an empty reply leaves length alone, so the value from the
        // message before would hide the end of the queue.
        length = 0xFF;
        ASSERT_EQ(
            GetTagMessage(link_.Address(), head, &flag, data, &length, &flags_, link_.Handle()),
            RESULT_OK);
        if (length == 0xFF) {
            break;  // no tag written: the queue is empty
        }
        ++messages;
        // A zero flag marks a person and any other value a tag, so the two kinds can be counted
        // from one queue.
        if (flag != 0) {
            ++tags;
            EXPECT_EQ(length, 12);
            EXPECT_EQ(data[0], 0x30);
        }
        // Stops the loop if acknowledging ever fails to remove a message, which would otherwise
        // repeat for good.
        ASSERT_LT(messages, 100);
    }
    // The 6 is the --backlog given in SimArgs. With 4 tags, for example, the loop would have
    // counted 10 messages, and 10 - 4 = 6.
    EXPECT_EQ(messages - tags, 6) << "one message per person";
    EXPECT_EQ(flags_, 1) << "the empty queue raises flag 1";

    StatRecord in{}, out{}, read{};
    ASSERT_EQ(StatisticalMsg(link_.Address(), &in, &out, &read, &flags_, link_.Handle()),
              RESULT_OK);
    // Each person is counted once, as in or as out, so the split may vary but the sum is the
    // backlog. Draining the queue has not lowered these counters.
    EXPECT_EQ(in.Value16 + out.Value16, 6);
    EXPECT_EQ(read.Value16, tags);
}

TEST_P(CommandFamilies, EasMessagesStatisticsAndClearing)
{
    StatRecord in{}, out{}, read{};
    // Read before the queue is drained, because Value8 of the third record is the number of alarms
    // the loop below has to find. It must be above zero or the loop would prove nothing.
    ASSERT_EQ(StatisticalMsg(link_.Address(), &in, &out, &read, &flags_, link_.Handle()),
              RESULT_OK);
    ASSERT_GT(read.Value8, 0) << "seed 5 makes alarms";

    unsigned char data[TALVEX_EAS_DATA_SIZE] = {};
    unsigned char length = 0;
    unsigned char code = 0xEE;
    int alarms = 0;
    while (true) {
        ASSERT_EQ(GetEASMessage(link_.Address(), data, &length, &code, &flags_, link_.Handle()),
                  RESULT_OK);
        // Here the empty queue shows in the code, not in the return value or an untouched length
        // as with tag messages.
        if (code == kNoMessage) {
            break;
        }
        ++alarms;
        EXPECT_EQ(length, 10);
        EXPECT_EQ(data[0], 0x02) << "alarms go off on the way out";
        // Without this the same alarm would come back on every pass, until the limit of 100 fails
        // the test.
        ASSERT_EQ(Acknowledge(link_.Address(), link_.Handle()), RESULT_OK);
        ASSERT_LT(alarms, 100);
    }
    EXPECT_EQ(alarms, read.Value8);
    // The reply for the empty queue does write the length, replacing the 10 of the last alarm.
    EXPECT_EQ(length, 0);

    ASSERT_EQ(ClearStatisticalMsg(link_.Address(), &flags_, link_.Handle()), RESULT_OK);
    ASSERT_EQ(StatisticalMsg(link_.Address(), &in, &out, &read, &flags_, link_.Handle()),
              RESULT_OK);
    EXPECT_EQ(in.Value16 + out.Value16 + read.Value16 + read.Value8, 0);

    // This test has read no channel message, so it is the clearing, not earlier reads, that must
    // leave the queue empty.
    ASSERT_EQ(ClearControllerBuffer(link_.Address(), &flags_, link_.Handle()), RESULT_OK);
    unsigned char channel[TALVEX_CHANNEL_DATA_SIZE] = {};
    ASSERT_EQ(GetChannelMessage(link_.Address(), channel, &length, &code, &flags_, link_.Handle()),
              RESULT_OK);
    EXPECT_EQ(code, kNoMessage) << "the cleared buffer holds no message";
}

TEST_P(CommandFamilies, ReadWorkAndEasSettingsComeBackAsSet)
{
    unsigned char pair[2] = {0x12, 0x34};
    // Nine bits need two bytes, (9 + 7) / 8 = 2: eight bits in 0xAA and the ninth in 0x01.
    unsigned char bits[2] = {0xAA, 0x01};
    ASSERT_EQ(
        SetReadParameter(link_.Address(), 1, 2, 3, 4, 5, pair, 9, bits, &flags_, link_.Handle()),
        RESULT_OK);
    unsigned char params[5] = {};
    unsigned char pairBack[2] = {};
    unsigned char bitLength = 0;
    unsigned char bitsBack[TALVEX_BIT_DATA_SIZE] = {};
    ASSERT_EQ(GetReadParameter(link_.Address(), &params[0], &params[1], &params[2], &params[3],
                               &params[4], pairBack, &bitLength, bitsBack, &flags_, link_.Handle()),
              RESULT_OK);
    EXPECT_EQ(Bytes(params, params + 5), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(Bytes(pairBack, pairBack + 2), (Bytes{0x12, 0x34}));
    EXPECT_EQ(bitLength, 9);
    // The third byte is compared too, to show that nothing but zero lies behind the two bytes that
    // were sent.
    EXPECT_EQ(Bytes(bitsBack, bitsBack + 3), (Bytes{0xAA, 0x01, 0x00}));

    // Four different values in falling order, so that two swapped fields would show.
    ASSERT_EQ(SetWorkParameter(link_.Address(), 4, 3, 2, 1, &flags_, link_.Handle()), RESULT_OK);
    unsigned char work[4] = {};
    ASSERT_EQ(GetWorkParameter(link_.Address(), &work[0], &work[1], &work[2], &work[3], &flags_,
                               link_.Handle()),
              RESULT_OK);
    EXPECT_EQ(Bytes(work, work + 4), (Bytes{4, 3, 2, 1}));

    unsigned char style[2] = {0xA1, 0xB2};
    ASSERT_EQ(SetEASWorkStyle(link_.Address(), style, &flags_, link_.Handle()), RESULT_OK);
    unsigned char styleBack[2] = {};
    ASSERT_EQ(GetEASWorkStyle(link_.Address(), styleBack, &flags_, link_.Handle()), RESULT_OK);
    EXPECT_EQ(Bytes(styleBack, styleBack + 2), (Bytes{0xA1, 0xB2}));

    std::array<unsigned char, TALVEX_ALARM_RULE_SIZE> rule1{};
    std::array<unsigned char, TALVEX_ALARM_RULE_SIZE> rule2{};
    // One rule counts up from 0x00 and the other down from 0xFF. They differ at every index, so
    // swapped rules or bytes out of place cannot compare equal.
    for (std::size_t i = 0; i < rule1.size(); ++i) {
        rule1[i] = static_cast<unsigned char>(i);
        rule2[i] = static_cast<unsigned char>(0xFF - i);
    }
    ASSERT_EQ(SetEASAlarmRules(link_.Address(), 0x1FF, rule1.data(), rule2.data(), &flags_,
                               link_.Handle()),
              RESULT_OK);
    unsigned char param = 0;
    std::array<unsigned char, TALVEX_ALARM_RULE_SIZE> back1{};
    std::array<unsigned char, TALVEX_ALARM_RULE_SIZE> back2{};
    ASSERT_EQ(GetEASAlarmRules(link_.Address(), &param, back1.data(), back2.data(), &flags_,
                               link_.Handle()),
              RESULT_OK);
    // Of 0x1FF only the low byte is kept, 0x1FF & 0xFF = 0xFF, as with the configuration value
    // above.
    EXPECT_EQ(param, 0xFF);
    EXPECT_EQ(back1, rule1);
    EXPECT_EQ(back2, rule2);
}

// These commands have nothing to read back, so the test checks only that each is accepted.
TEST_P(CommandFamilies, PromptsAndOutputsAreAnswered)
{
    unsigned short number = 0x1234;
    unsigned char text[] = {'A', 'B'};
    EXPECT_EQ(SetDocAndNum(link_.Address(), &number, 2, text, &flags_, link_.Handle()), RESULT_OK);
    // Sends the number with a text length of 0, the shortest form of the command; the text pointer
    // is still valid.
    EXPECT_EQ(SetDocAndNum(link_.Address(), &number, 0, text, &flags_, link_.Handle()), RESULT_OK);
    unsigned short count = 0xFF00;
    EXPECT_EQ(SetReadedNum(link_.Address(), &count, &flags_, link_.Handle()), RESULT_OK);
    EXPECT_EQ(SetVoiceNotify(link_.Address(), 2, &flags_, link_.Handle()), RESULT_OK);
    EXPECT_EQ(SetRelay(link_.Address(), 1, &flags_, link_.Handle()), RESULT_OK);
    EXPECT_EQ(BuzzerAndLEDControl(link_.Address(), 1, 2, 3, 4, 5, 6, &flags_, link_.Handle()),
              RESULT_OK);
    EXPECT_EQ(SetInventoryStatus(link_.Address(), 1, &flags_, link_.Handle()), RESULT_OK);
    EXPECT_EQ(EnableInventoty(link_.Address(), 0, &flags_, link_.Handle()), RESULT_OK);
    // All the calls share flags_, so this shows the last value written, not that of each reply.
    EXPECT_EQ(flags_, 0);
}

// Without a name generator gtest numbers the runs: /0 is tcp and /1 is pty.
INSTANTIATE_TEST_SUITE_P(Media, CommandFamilies, testing::Values("tcp", "pty"));

// Active data needs traffic, so it gets a simulator of its own.
class ActiveData : public testing::TestWithParam<std::string> {};

// Switches the controller to the active mode, polls until traffic arrives, then switches back
// while frames may still be waiting. The simulator gets an interval of 100 here, where the other
// tests use 0 to keep it quiet.
TEST_P(ActiveData, ArrivesAsFramesInTheActiveMode)
{
    const bool tcp = GetParam() == "tcp";
    SimProcess sim(tcp ? std::vector<std::string>{"--interval", "100", "--tcp", "127.0.0.1:0"}
                       : std::vector<std::string>{"--interval", "100", "--pty"});
    LibraryLink link(sim.First(GetParam()));
    ASSERT_EQ(link.Result(), RESULT_OK);
    unsigned char flags = 0;
    unsigned char mode = 0x01;
    ASSERT_EQ(ModeSwitch(link.Address(), &mode, &flags, link.Handle()), RESULT_OK);

    std::vector<unsigned char> data(TALVEX_ACTIVE_DATA_NET_SIZE);
    int length = 0;
    // Starts as a failure so that the loop runs at least once.
    int result = ERR_NO_DATA;
    // A serial read takes only what is waiting; give the traffic a few passes.
    for (int attempt = 0; attempt < 60 && result != RESULT_OK; ++attempt) {
        // Sleeps 50 ms after each miss, so 60 attempts wait about 3 seconds in all before the
        // assertion below fails.
        result = GetActiveData(data.data(), &length, link.Handle());
        if (result != RESULT_OK) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ASSERT_EQ(result, RESULT_OK);
    ASSERT_GE(length, 5);
    // The first byte is the length of the first frame. One read may return more than that frame,
    // so length is only a lower bound to compare against, not an exact match.
    EXPECT_LE(data[0], length);
    EXPECT_EQ(data[1], 0x01);
    EXPECT_TRUE(data[2] == 'C' || data[2] == 'L');

    mode = 0x00;
    EXPECT_EQ(ModeSwitch(link.Address(), &mode, &flags, link.Handle()), RESULT_OK)
        << "the mode reply is found behind the active data";
}

INSTANTIATE_TEST_SUITE_P(Media, ActiveData, testing::Values("tcp", "pty"));

}  // namespace
}  // namespace talvex::tools
