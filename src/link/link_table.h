// The process-wide table of open links: a link is in the table exactly while
// it is open. Opens and closes change it while calls on other handles run:
// each slot holds its link, or is empty, or is reserved by the open or close
// that is working on it, and counts the calls that use it, so a link is never
// freed while a call holds it. No lock is taken.
#pragma once

#include "link/link.h"

namespace talvex::link {

inline constexpr int kFirstSlot = 1;
inline constexpr int kLastSlot = 255;

// A call's hold on the link of one slot: while it lasts, the link stays in
// its slot and is not freed. Empty when the slot held no open link.
class LinkUse {
public:
    LinkUse() = default;
    explicit LinkUse(int linkHandle);
    LinkUse(const LinkUse&) = delete;
    LinkUse& operator=(const LinkUse&) = delete;
    LinkUse(LinkUse&& other) noexcept;
    LinkUse& operator=(LinkUse&&) = delete;
    ~LinkUse();

    Link* Get() const { return link_; }

private:
    int slot_ = 0;
    Link* link_ = nullptr;
};

// The lowest empty slot, or 0 when all 255 are occupied or reserved: for
// sentences, which name the slot an open would take.
int LowestEmptySlot();

// Reserves the lowest empty slot for an open and returns it, or 0 when none
// is empty. The open then occupies it or gives it back.
int ReserveEmptySlot();
void GiveBack(int slot);

// Puts an open link into the slot `slot` that its open reserved; the table
// owns it from then on.
void Occupy(int slot, LinkOwner link);

// Takes the link out of slot `slot` for a close when `accept` says yes to it:
// no new call gets it any more, and the call that held it has ended once
// this returns. nullptr when the slot held no link, or one `accept` refused.
// The slot stays reserved until Release.
template <class Accept>
Link* Withdraw(int slot, Accept&& accept);

// Frees `link`, withdrawn from `slot` and its medium closed, and empties the slot.
void Release(int slot, Link* link);

namespace detail {
// The parts of Withdraw that need no template.
Link* TryReserve(int slot, const Link* expected);
void Restore(int slot, Link* link);
void AwaitNoCall(int slot);
}  // namespace detail

template <class Accept>
Link* Withdraw(int slot, Accept&& accept)
{
    const Link* seen = nullptr;
    {
        LinkUse use(slot);
        if (use.Get() == nullptr || !accept(*use.Get())) {
            return nullptr;
        }
        seen = use.Get();
    }
    Link* link = detail::TryReserve(slot, seen);
    if (link == nullptr) {
        return nullptr;
    }
    // Another close and open may have come between the look and the
    // reservation: the link now held is checked again.
    if (!accept(*link)) {
        detail::Restore(slot, link);
        return nullptr;
    }
    detail::AwaitNoCall(slot);
    return link;
}

}  // namespace talvex::link
