// The network open and close calls.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Talvex.h"
#include "diagnostics/failure_sentences.h"
#include "link/net_link.h"
#include "ports/lifecycle.h"

using namespace talvex;

namespace {

struct FreeText {
    void operator()(char16_t* chars) const { std::free(chars); }
};

bool SameText(const platform::WideText& a, const platform::WideText& b)
{
    return a.length == b.length && std::memcmp(a.chars, b.chars, a.length * sizeof(char16_t)) == 0;
}

// One link per address text: an earlier network link with exactly the same
// text is closed, whatever becomes of the new one. Serial links hold no text
// and are never looked at.
void CloseLinkTo(const platform::WideText& addressText)
{
    for (int slot = link::kFirstSlot; slot <= link::kLastSlot; ++slot) {
        const link::Link* open = link::FindLink(slot);
        if (open != nullptr && open->kind == link::LinkKind::kNet &&
            SameText(open->addressText, addressText)) {
            ports::CloseLinkOfKind(slot, link::LinkKind::kNet);
            return;
        }
    }
}

}  // namespace

int OpenNetPort(int Port, const char* IPAddr, unsigned char* ControllerAddr, int* PortHandle)
{
    if (!ports::PrepareOpen(PortHandle, {ControllerAddr})) {
        return link::kErrInvalidArgument;
    }
    platform::WideText addressText{};
    if (IPAddr == nullptr || !platform::WidenText(IPAddr, &addressText)) {
        diagnostics::AddressTextUnusable(link::LowestEmptySlot(),
                                         IPAddr == nullptr ? 0 : platform::LastOsError());
        return link::kErrComm;
    }
    std::unique_ptr<char16_t, FreeText> textOwner(addressText.chars);
    CloseLinkTo(addressText);
    return ports::OpenInFreeSlot(PortHandle, ControllerAddr, [&](link::Link& link) {
        link.addressText = {textOwner.release(), addressText.length};
        return link::OpenNetLink(link, Port, IPAddr);
    });
}

int CloseNetPort(int PortHandle)
{
    return ports::CloseLinkOfKind(PortHandle, link::LinkKind::kNet);
}
