// The time from loading the library to the first completed exchange, in a
// fresh process each time (first_exchange.c), beside libmodbus's load,
// connect and first register read against a libmodbus server.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "controller_frames.h"
#include "media.h"
#include "modbus_peer.h"

namespace talvex::bench {
namespace {

// Runs first_exchange with `args`; the microseconds it printed, or a
// negative number when it failed.
double FirstExchangeMicroseconds(const std::string& kind,
                                 const std::string& library,
                                 std::uint16_t port)
{
    int output[2];
    if (pipe(output) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    const std::string portText = std::to_string(port);
    const char* argv[] = {TALVEX_FIRST_EXCHANGE_PATH, kind.c_str(), library.c_str(),
                          portText.c_str(), nullptr};
    pid_t child = -1;
    // posix_spawn takes char* const[] for historical reasons; it does not write.
    const int spawned =
        posix_spawn(&child, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    char text[64] = {};
    const ssize_t length = spawned == 0 ? read(output[0], text, sizeof text - 1) : -1;
    close(output[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || length <= 0) {
        return -1;
    }
    return std::stod(text);
}

void Measure(benchmark::State& state,
             const std::string& kind,
             const std::string& library,
             std::uint16_t port)
{
    double total = 0;
    for ([[maybe_unused]] auto _ : state) {
        const double microseconds = FirstExchangeMicroseconds(kind, library, port);
        if (microseconds < 0) {
            state.SkipWithError("the first exchange failed");
            return;
        }
        total += microseconds;
    }
    state.counters["load_to_first_exchange_us"] = total / static_cast<double>(state.iterations());
}

void TalvexFirstExchange(benchmark::State& state)
{
    Controller<Tcp> controller(ControllerAnswers());
    Measure(state, "talvex", TALVEX_LIBRARY_PATH, controller.transport.Port());
}

void ModbusFirstExchange(benchmark::State& state)
{
    const ModbusPeer peer;
    if (peer.Port() == 0) {
        state.SkipWithError("the libmodbus server did not listen");
        return;
    }
    Measure(state, "modbus", "libmodbus.so.5", peer.Port());
}

BENCHMARK(TalvexFirstExchange)
    ->Name("first_exchange/talvex")
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ModbusFirstExchange)
    ->Name("first_exchange/libmodbus")
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace talvex::bench
