/*
 * Runs single exchanges on a link and judges each answer, so that a test needs only the result and
 * one flag. Out-parameters start at a marker value, which lets Run tell a field that was written
 * from one that was not. A link keeps state between calls: Open must come before a Run that is to
 * succeed, and a get of the work parameters is compared with the last successful set.
 */
#include "exchanges.h"

#include <Talvex.h>

#include <algorithm>
#include <string>
#include <utility>

namespace talvex::stress {
namespace {

constexpr unsigned char kUntouched = 0xEE;
// talvex-sim's default information bytes.
constexpr std::array<unsigned char, 3> kInfo{1, 4, 2};

bool AllUntouched(std::initializer_list<unsigned char> bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == kUntouched; });
}

}  // namespace

std::uint8_t CommandOf(Exchange exchange)
{
    switch (exchange) {
        case Exchange::kInfo:
            return 'G';
        case Exchange::kSetWork:
            return 'j';
        case Exchange::kConfig:
            return 'R';
        case Exchange::kGetWork:
            return 'k';
        case Exchange::kStatistics:
            return 't';
        case Exchange::kMode:
            return 'M';
    }
    // Reached only by a value outside the enumeration.
    return 0;
}

SimLink::SimLink(tools::SimStation station) : station_(std::move(station)) {}

SimLink::~SimLink()
{
    Close();
}

int SimLink::Open()
{
    Close();
    // Calls get a pointer to the address and may have changed it, so a reopened link starts from
    // 0x00 again.
    address_ = 0x00;
    return Serial() ? OpenComPortByName(station_.slave.c_str(), &address_, &handle_)
                    : OpenNetPort(station_.port, station_.host.c_str(), &address_, &handle_);
}

void SimLink::Close()
{
    if (handle_ > 0) {
        if (Serial()) {
            CloseSpecComPort(handle_);
        } else {
            CloseNetPort(handle_);
        }
    }
    // Makes a second Close, such as the destructor's after an explicit one, do nothing.
    handle_ = -1;
}

Outcome SimLink::Run(Exchange exchange)
{
    unsigned char b[7] = {kUntouched, kUntouched, kUntouched, kUntouched,
                          kUntouched, kUntouched, kUntouched};
    unsigned char flags = kUntouched;
    int result = ERR_INVALID_ARGUMENT;
    bool right = true;
    switch (exchange) {
        case Exchange::kInfo:
            result = GetControllerInfo(&address_, &b[0], &b[1], &b[2], &flags, handle_);
            right = b[0] == kInfo[0] && b[1] == kInfo[1] && b[2] == kInfo[2];
            break;
        case Exchange::kSetWork: {
            // Wraps from 255 to 0. The first set sends 1 and 2, the next 2 and 3, so a get that
            // returns an older set's values is noticed.
            ++step_;
            const std::array<unsigned char, 4> sent{step_, static_cast<unsigned char>(step_ + 1),
                                                    0x11, 0x13};
            result =
                SetWorkParameter(&address_, sent[0], sent[1], sent[2], sent[3], &flags, handle_);
            right = flags != kUntouched;
            // No scenario gives this reply a fault, so a failed set is one that
            // never reached the controller (its connection was closed).
            if (result == RESULT_OK) {
                work_ = sent;
            }
            break;
        }
        case Exchange::kConfig:
            result = GetControllerConfig(&address_, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6],
                                         &flags, handle_);
            right = flags != kUntouched;
            break;
        case Exchange::kGetWork:
            result = GetWorkParameter(&address_, &b[0], &b[1], &b[2], &b[3], &flags, handle_);
            // Until a set has succeeded work_ is all zeros, so kSetWork has to run earlier, as it
            // does in kRound.
            right = std::equal(work_.begin(), work_.end(), b);
            break;
        case Exchange::kStatistics: {
            StatRecord stats[3] = {};
            result = StatisticalMsg(&address_, &stats[0], &stats[1], &stats[2], &flags, handle_);
            right = flags != kUntouched;
            break;
        }
        case Exchange::kMode: {
            unsigned char mode = 0x00;  // queued messages: nothing comes unasked
            result = ModeSwitch(&address_, &mode, &flags, handle_);
            right = mode == 0x00 && (result != RESULT_OK || flags != kUntouched);
            break;
        }
    }
    if (result != RESULT_OK) {
        // A failure replaces the verdict above: what counts now is that nothing was written. Bytes
        // that were not passed to the call still hold the marker.
        right = flags == kUntouched && AllUntouched({b[0], b[1], b[2], b[3], b[4], b[5], b[6]});
    }
    return {result, right};
}

int SimLink::Drain()
{
    // One buffer per thread, so links drained on different threads do not share it.
    static thread_local unsigned char data[TALVEX_ACTIVE_DATA_NET_SIZE];
    int length = 0;
    return GetActiveData(data, &length, handle_);
}

std::vector<std::string> StationArgs(int tcp, int ptys)
{
    std::vector<std::string> args{"--interval", "0"};
    for (int i = 1; i <= tcp; ++i) {
        args.insert(args.end(), {"--tcp", "127.0.0." + std::to_string(i) + ":0"});
    }
    for (int i = 0; i < ptys; ++i) {
        args.push_back("--pty");
    }
    return args;
}

}  // namespace talvex::stress
