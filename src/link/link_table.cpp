#include "link/link_table.h"

#include <atomic>
#include <cstdint>

#include "platform/platform.h"

namespace talvex::link {
namespace {

// What a slot holds besides a link's address.
constexpr std::uintptr_t kEmpty = 0;
constexpr std::uintptr_t kReserved = 1;

// Entry 0 is never a slot. Plain arrays of atomics, zero at load: loading the
// library runs no constructor for them, and unloading closes nothing.
std::atomic<std::uintptr_t> gSlots[kLastSlot + 1];
std::atomic<int> gCalls[kLastSlot + 1];

bool InRange(int slot)
{
    return slot >= kFirstSlot && slot <= kLastSlot;
}

Link* AsLink(std::uintptr_t held)
{
    if (held == kEmpty || held == kReserved) {
        return nullptr;
    }
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the word holds a link's address.
    return reinterpret_cast<Link*>(held);
}

}  // namespace

// The count goes up before the slot is read, and a close reserves the slot
// before it reads the count: one of the two sees the other.
LinkUse::LinkUse(int linkHandle)
{
    if (!InRange(linkHandle)) {
        return;
    }
    gCalls[linkHandle].fetch_add(1);
    Link* link = AsLink(gSlots[linkHandle].load());
    if (link == nullptr) {
        gCalls[linkHandle].fetch_sub(1, std::memory_order_release);
        return;
    }
    slot_ = linkHandle;
    link_ = link;
}

LinkUse::LinkUse(LinkUse&& other) noexcept : slot_(other.slot_), link_(other.link_)
{
    other.slot_ = 0;
    other.link_ = nullptr;
}

LinkUse::~LinkUse()
{
    if (link_ != nullptr) {
        gCalls[slot_].fetch_sub(1, std::memory_order_release);
    }
}

int LowestEmptySlot()
{
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) {
        if (gSlots[slot].load(std::memory_order_relaxed) == kEmpty) {
            return slot;
        }
    }
    return 0;
}

int ReserveEmptySlot()
{
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) {
        std::uintptr_t expected = kEmpty;
        if (gSlots[slot].compare_exchange_strong(expected, kReserved)) {
            return slot;
        }
    }
    return 0;
}

void GiveBack(int slot)
{
    gSlots[slot].store(kEmpty, std::memory_order_release);
}

void Occupy(int slot, LinkOwner link)
{
    link->inTable = true;
    gSlots[slot].store(reinterpret_cast<std::uintptr_t>(link.release()), std::memory_order_release);
}

void Release(int slot, Link* link)
{
    const LinkOwner freed(link);
    gSlots[slot].store(kEmpty, std::memory_order_release);
}

namespace detail {

Link* TryReserve(int slot, const Link* expected)
{
    auto held = reinterpret_cast<std::uintptr_t>(expected);
    return gSlots[slot].compare_exchange_strong(held, kReserved) ? const_cast<Link*>(expected)
                                                                 : nullptr;
}

void Restore(int slot, Link* link)
{
    gSlots[slot].store(reinterpret_cast<std::uintptr_t>(link), std::memory_order_release);
}

void AwaitNoCall(int slot)
{
    // A call ends within its own time limits; a call that only looked finds
    // the slot reserved and leaves at once.
    while (gCalls[slot].load() != 0) {
        platform::Nap();
    }
}

}  // namespace detail

}  // namespace talvex::link
