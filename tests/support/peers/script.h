// What a scripted controller does, step by step. One language for every
// medium: the transport differs, the script does not.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "bytes.h"

namespace talvex::test {

struct Step {
    enum class Kind {
        kExpect,    // read one frame (its first byte is its length) and compare it
        kSend,      // write bytes, asked for or not
        kPause,     // do nothing for a while
        kAccept,    // take the next connection (a serial device has only one)
        kClose,     // end the current connection
        kAwaitEnd,  // wait until the host ends the current connection
    };
    Kind kind;
    Bytes bytes;
    std::chrono::milliseconds pause{0};
};

class Script {
public:
    Script& Expect(Bytes request);
    Script& Send(Bytes bytes);
    // The first `firstCount` bytes, a pause, then the rest.
    Script& SendSplit(const Bytes& bytes, std::size_t firstCount, std::chrono::milliseconds pause);
    Script& Pause(std::chrono::milliseconds pause);
    Script& Accept();
    Script& Close();
    Script& AwaitEnd();

    // Expect, then Send.
    Script& Exchange(Bytes request, Bytes reply);
    // The identity probe that every open makes, sent to `hostAddress` and
    // answered by the controller at `controllerAddress`.
    Script& AnswerProbe(std::uint8_t hostAddress, std::uint8_t controllerAddress);
    Script& AnswerProbe(std::uint8_t address = 0x00) { return AnswerProbe(address, address); }

    const std::vector<Step>& Steps() const { return steps_; }

private:
    std::vector<Step> steps_;
};

}  // namespace talvex::test
