/*
 * Keeps the day's counts current by reading the store in pages on the event loop, and publishes
 * them portal by portal. Committed starts a read, ReadSome posts itself again until it has caught
 * up and then marks the changed portals as due, and Flush publishes those whose spacing has
 * passed. Tick retries the ones still waiting and starts a new read when the day turns.
 */
#include "mqtt/count_publisher.h"

namespace talvex::gateway {
namespace {

using namespace std::chrono_literals;

// A change held back by the spacing waits for a tick: published at 0 ms and changed at 300 ms, a
// portal goes out again between about 1000 and 1250 ms.
constexpr std::chrono::milliseconds kTick = 250ms;
constexpr std::chrono::milliseconds kMinSpacing = 1000ms;
// Events read per turn of the loop (a few milliseconds' work), so that a
// long day's read at the start lets the loop's other work through.
constexpr std::size_t kPage = 1000;

}  // namespace

CountPublisher::CountPublisher(EventLoop& loop, Store& store, Publish publish)
    : loop_(loop), counts_(store, NowMillis), publish_(std::move(publish))
{
    tick_ = loop_.AddTimer(kTick, kTick, [this] { Tick(); });
    Committed();
}

CountPublisher::~CountPublisher()
{
    loop_.CancelTimer(tick_);
}

void CountPublisher::Committed()
{
    if (reading_) {
        return;
    }
    reading_ = true;
    loop_.Post([this] { ReadSome(); });
}

void CountPublisher::ReadSome()
{
    if (!counts_.Read(kPage)) {
        loop_.Post([this] { ReadSome(); });
        return;
    }
    reading_ = false;
    ready_ = true;
    const TodayCounts::Changes changes = counts_.TakeChanges();
    for (auto& [portal, announced] : announced_) {
        announced.due = announced.due || changes.everyPortal || changes.portals.contains(portal);
    }
    Flush();
}

void CountPublisher::Tick()
{
    if (counts_.Turn()) {
        Committed();
    }
    if (!reading_) {
        Flush();
    }
}

void CountPublisher::Flush()
{
    const auto now = std::chrono::steady_clock::now();
    for (auto& [portal, announced] : announced_) {
        if (announced.due && now - announced.last >= kMinSpacing) {
            PublishOne(portal);
        }
    }
}

void CountPublisher::Announce(const std::string& portal)
{
    announced_[portal].due = true;
    // Until the counts have caught up, the due mark alone is left for the Flush that ends the
    // read.
    if (ready_ && !reading_) {
        PublishOne(portal);
    }
}

void CountPublisher::PublishOne(const std::string& portal)
{
    Announced& announced = announced_[portal];
    announced.due = false;
    announced.last = std::chrono::steady_clock::now();
    publish_(portal, counts_.Of(portal), counts_.Day());
}

}  // namespace talvex::gateway
