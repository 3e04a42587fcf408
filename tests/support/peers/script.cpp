/*
 * Builds the ordered list of steps that a scripted controller plays later. Each call appends to
 * steps_ and returns the same object, so calls chain and the order of calls is the order of play.
 * Nothing is sent or checked here.
 */
#include "script.h"

#include <utility>

#include "frames.h"

namespace talvex::test {
namespace {

constexpr std::uint8_t kIdentityCommand = 0x47;
const Bytes kIdentityInfo = {0x0A, 0x0B, 0x0C};

}  // namespace

Script& Script::Expect(Bytes request)
{
    steps_.push_back({Step::Kind::kExpect, std::move(request)});
    return *this;
}

Script& Script::Send(Bytes bytes)
{
    steps_.push_back({Step::Kind::kSend, std::move(bytes)});
    return *this;
}

Script& Script::SendSplit(const Bytes& bytes,
                          std::size_t firstCount,
                          std::chrono::milliseconds pause)
{
    // firstCount must not exceed the size of bytes. With 5 bytes and a firstCount of 2, the script
    // gains three steps: send 2, pause, send 3.
    const auto split = bytes.begin() + static_cast<std::ptrdiff_t>(firstCount);
    return Send(Bytes(bytes.begin(), split)).Pause(pause).Send(Bytes(split, bytes.end()));
}

Script& Script::Pause(std::chrono::milliseconds pause)
{
    steps_.push_back({Step::Kind::kPause, {}, pause});
    return *this;
}

Script& Script::Accept()
{
    steps_.push_back({Step::Kind::kAccept, {}});
    return *this;
}

Script& Script::Close()
{
    steps_.push_back({Step::Kind::kClose, {}});
    return *this;
}

Script& Script::AwaitEnd()
{
    steps_.push_back({Step::Kind::kAwaitEnd, {}});
    return *this;
}

Script& Script::Exchange(Bytes request, Bytes reply)
{
    return Expect(std::move(request)).Send(std::move(reply));
}

Script& Script::AnswerProbe(std::uint8_t hostAddress, std::uint8_t controllerAddress)
{
    // Adds two steps, so a probe that differs is reported under the first one's number.
    return Exchange(Request(hostAddress, kIdentityCommand),
                    Reply(controllerAddress, 0x00, kIdentityInfo));
}

}  // namespace talvex::test
