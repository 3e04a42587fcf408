/*
 * Builds the benchmarks' request frames and the command-to-reply table that an answering peer
 * serves.
 */
#include "controller_frames.h"

#include "frames.h"

namespace talvex::bench {
namespace {

constexpr int kFrameOverhead = 5;

}  // namespace

Bytes IdentityRequest()
{
    return test::Request(kAddress, kCmdIdentity);
}

Bytes ReadParameterRequest()
{
    return test::Request(kAddress, kCmdReadParameters);
}

Bytes ReadParameterReply(int length)
{
    // A 255-byte reply carries 250 data bytes; `length` must be at least 5, or the cast wraps to a
    // huge count.
    return test::Reply(kAddress, 0x00,
                       test::Sequence(0x01, static_cast<std::size_t>(length - kFrameOverhead)));
}

std::vector<Answer> ControllerAnswers(int readParameterLength)
{
    return {
        {kCmdIdentity, test::Reply(kAddress, 0x00, test::Hex("01 02 03"))},
        {kCmdReadParameters, ReadParameterReply(readParameterLength)},
    };
}

}  // namespace talvex::bench
