// What the fake's platform functions share: devices, sockets, clock, log and
// scripted results. Not for tests: they use fake_platform.h.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fake_platform.h"
#include "platform/platform.h"

namespace talvex::fake::detail {

struct SerialDevice {
    Endpoint endpoint;
    bool open = false;
    platform::SerialTimeouts timeouts{};
};

struct Listener {
    Endpoint endpoint;
    platform::SocketHandle connection = platform::kInvalidSocket;
};

struct Socket {
    bool open = true;
    // The listener this socket is connected to; nullptr when nothing listened.
    Listener* peer = nullptr;
};

struct State {
    std::uint32_t tick = 0;
    std::uint32_t yieldStep = 1;
    std::vector<Call> log;
    std::map<std::string, ResultScript> results;
    std::map<std::string, int> osErrors;
    std::map<std::string, SerialDevice> devices;
    std::map<std::pair<std::string, std::uint16_t>, Listener> listeners;
    std::map<platform::SerialHandle, SerialDevice*> openSerial;
    std::map<platform::SocketHandle, Socket> sockets;
    // Handle values that no real call would confuse with "none" or 0.
    platform::SerialHandle nextSerialHandle = 0x1000;
    platform::SocketHandle nextSocket = 0x40;
    int socketUsers = 0;
    int badReleases = 0;
};

State& Fake();

std::string ComPortName(int portNumber);

void Record(std::string text, const std::uint8_t* bytes = nullptr, int size = 0);

// Counts a call of `function`; its scripted result, if any.
std::optional<std::int64_t> Scripted(const std::string& function);

// True when the call was scripted to fail (to return false).
bool ScriptedToFail(const std::string& function);

// Leaves the OS error of a failing call of `function`: the one a test set,
// else `ownChoice`.
void Failing(const std::string& function, int ownChoice);

}  // namespace talvex::fake::detail
