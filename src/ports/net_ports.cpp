// The network open and close calls: one link per address text, or per
// address text and port.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Talvex.h"
#include "diagnostics/call_start.h"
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

// Which earlier network links an open replaces: those with exactly the same
// address text and, unless every port counts, the same port. They are closed
// whatever becomes of the new link. Serial links hold no text and are never
// looked at.
enum class Replaces : std::uint8_t { kAnyPort, kSamePort };

void CloseLinksTo(const platform::WideText& addressText, std::uint16_t port, Replaces replaces)
{
    for (int slot = link::kFirstSlot; slot <= link::kLastSlot; ++slot) {
        ports::CloseLinkIf(slot, link::LinkKind::kNet, [&](const link::Link& open) {
            return SameText(open.addressText, addressText) &&
                   (replaces == Replaces::kAnyPort || open.port == port);
        });
    }
}

int OpenNet(int portNumber,
            const char* addressText,
            unsigned char* controllerAddr,
            int* linkHandle,
            Replaces replaces)
{
    if (const int refusal = ports::StartOpen(linkHandle, {controllerAddr});
        refusal != link::kResultOk) {
        return refusal;
    }
    platform::WideText wideText{};
    if (addressText == nullptr || !platform::WidenText(addressText, &wideText)) {
        diagnostics::AddressTextUnusable(link::LowestEmptySlot(),
                                         addressText == nullptr ? 0 : platform::LastOsError());
        return link::kErrComm;
    }
    std::unique_ptr<char16_t, FreeText> textOwner(wideText.chars);
    const auto port = static_cast<std::uint16_t>(portNumber & 0xFFFF);
    CloseLinksTo(wideText, port, replaces);
    return ports::OpenInFreeSlot(linkHandle, controllerAddr, [&](link::Link& link) {
        link.addressText = {textOwner.release(), wideText.length};
        link.port = port;
        return link::OpenNetLink(link, portNumber, addressText);
    });
}

}  // namespace

int OpenNetPort(int Port, const char* IPAddr, unsigned char* ControllerAddr, int* PortHandle)
{
    return OpenNet(Port, IPAddr, ControllerAddr, PortHandle, Replaces::kAnyPort);
}

int OpenNetEndpoint(int Port, const char* Address, unsigned char* ControllerAddr, int* PortHandle)
{
    return OpenNet(Port, Address, ControllerAddr, PortHandle, Replaces::kSamePort);
}

int CloseNetPort(int PortHandle)
{
    if (!diagnostics::StartCall()) {
        return link::kErrInvalidArgument;
    }
    return ports::CloseLinkOfKind(PortHandle, link::LinkKind::kNet);
}
