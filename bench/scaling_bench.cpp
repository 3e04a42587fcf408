// The library under many links: exchanges on 1 to 16 threads, one handle
// and one answering controller each, beside raw round trips on as many
// threads; and 255 links open at once. Each network link needs an address
// text of its own (an open replaces the link with the same text), so
// controller i listens on 127.0.0.i.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Talvex.h"
#include "controller_frames.h"
#include "media.h"

namespace talvex::bench {
namespace {

constexpr int kExchangesPerThread = 500;
constexpr int kMaxLinks = 255;

// Controllers on 127.0.0.1 to 127.0.0.count.
std::vector<std::unique_ptr<Controller<Tcp>>> Controllers(int count)
{
    std::vector<std::unique_ptr<Controller<Tcp>>> controllers;
    for (int host = 1; host <= count; ++host) {
        controllers.push_back(std::make_unique<Controller<Tcp>>(ControllerAnswers(),
                                                                static_cast<std::uint8_t>(host)));
    }
    return controllers;
}

// Runs `work(i)` on threads 0 .. count-1 at once; false if any returned false.
template <class Work>
bool OnThreads(int count, Work work)
{
    std::atomic<bool> allDone{true};
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&allDone, &work, i] {
            if (!work(i)) {
                allDone = false;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    return allDone;
}

bool Identity(int handle)
{
    unsigned char address = kAddress;
    unsigned char info[3] = {};
    unsigned char flags = 0;
    return GetControllerInfo(&address, &info[0], &info[1], &info[2], &flags, handle) == RESULT_OK;
}

// Argument: the number of threads. items_per_second is the aggregate rate.
void ExchangesOnThreads(benchmark::State& state)
{
    const auto threads = static_cast<int>(state.range(0));
    const auto controllers = Controllers(threads);
    // The links can be neither copied nor moved; new takes the one returned.
    std::vector<std::unique_ptr<LibraryLink>> links;
    for (int i = 0; i < threads; ++i) {
        const std::string host = "127.0.0." + std::to_string(i + 1);
        links.emplace_back(
            new LibraryLink(LibraryLink::Net(controllers[i]->transport.Port(), host, kAddress)));
        if (!links.back()->IsOpen()) {
            state.SkipWithError("a link did not open");
            return;
        }
    }
    for ([[maybe_unused]] auto _ : state) {
        const bool done = OnThreads(threads, [&links](int i) {
            for (int n = 0; n < kExchangesPerThread; ++n) {
                if (!Identity(links[i]->Handle())) {
                    return false;
                }
            }
            return true;
        });
        if (!done) {
            state.SkipWithError("an exchange failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * threads * kExchangesPerThread);
}

void RawRoundTripsOnThreads(benchmark::State& state)
{
    const auto threads = static_cast<int>(state.range(0));
    const auto controllers = Controllers(threads);
    std::vector<std::unique_ptr<RawLink>> links;
    links.reserve(static_cast<std::size_t>(threads));
    for (int i = 0; i < threads; ++i) {
        links.emplace_back(new RawLink(
            RawLink::Tcp(controllers[i]->transport.Port(), static_cast<std::uint8_t>(i + 1))));
    }
    const Bytes request = IdentityRequest();
    for ([[maybe_unused]] auto _ : state) {
        const bool done = OnThreads(threads, [&links, &request](int i) {
            std::uint8_t reply[kIdentityReplyLength] = {};
            for (int n = 0; n < kExchangesPerThread; ++n) {
                if (!links[i]->RoundTrip(request, reply, kIdentityReplyLength)) {
                    return false;
                }
            }
            return true;
        });
        if (!done) {
            state.SkipWithError("a round trip failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * threads * kExchangesPerThread);
}

double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Opens 255 links, makes one exchange on each and closes them all; each
// phase is a counter of its own, in milliseconds, beside the heap bytes each
// open link holds.
void AllLinksAtOnce(benchmark::State& state)
{
    const auto controllers = Controllers(kMaxLinks);
    for ([[maybe_unused]] auto _ : state) {
        const std::size_t heapBefore = mallinfo2().uordblks;
        auto start = std::chrono::steady_clock::now();
        std::vector<int> handles;
        for (int i = 0; i < kMaxLinks; ++i) {
            const std::string text = "127.0.0." + std::to_string(i + 1);
            unsigned char address = kAddress;
            int handle = -1;
            if (OpenNetPort(controllers[i]->transport.Port(), text.c_str(), &address, &handle) !=
                RESULT_OK) {
                state.SkipWithError("an open failed");
                return;
            }
            handles.push_back(handle);
        }
        state.counters["open_all_ms"] = MsSince(start);
        state.counters["heap_bytes_per_link"] =
            static_cast<double>(mallinfo2().uordblks - heapBefore) / kMaxLinks;
        start = std::chrono::steady_clock::now();
        for (const int handle : handles) {
            if (!Identity(handle)) {
                state.SkipWithError("an exchange failed");
                return;
            }
        }
        state.counters["one_exchange_each_ms"] = MsSince(start);
        start = std::chrono::steady_clock::now();
        for (const int handle : handles) {
            CloseNetPort(handle);
        }
        state.counters["close_all_ms"] = MsSince(start);
    }
}

constexpr auto kUnit = benchmark::kMillisecond;

BENCHMARK(ExchangesOnThreads)
    ->Name("threads/GetControllerInfo")
    ->RangeMultiplier(2)
    ->Range(1, 16)
    ->UseRealTime()
    ->Unit(kUnit);
BENCHMARK(RawRoundTripsOnThreads)
    ->Name("threads/raw_round_trip")
    ->RangeMultiplier(2)
    ->Range(1, 16)
    ->UseRealTime()
    ->Unit(kUnit);
BENCHMARK(AllLinksAtOnce)->Name("links/255_at_once")->Iterations(3)->UseRealTime()->Unit(kUnit);

}  // namespace
}  // namespace talvex::bench
