// The serial open and close calls.
#include "Talvex.h"
#include "diagnostics/call_start.h"
#include "diagnostics/error_detail.h"
#include "link/serial_link.h"
#include "ports/lifecycle.h"

using namespace talvex;

namespace {

constexpr int kAutoOpenLastPort = 10;

// Expects StartOpen to have accepted both pointers already, as it does not check them itself.
int OpenPortNumber(int port, unsigned char* controllerAddr, int* linkHandle)
{
    return ports::OpenInFreeSlot(linkHandle, controllerAddr, [&](link::Link& link) {
        return link::OpenSerialLink(link, port);
    });
}

}  // namespace

int OpenComPort(int Port, unsigned char* ControllerAddr, int* PortHandle)
{
    if (const int refusal = ports::StartOpen(PortHandle, {ControllerAddr});
        refusal != link::kResultOk) {
        return refusal;
    }
    return OpenPortNumber(Port, ControllerAddr, PortHandle);
}

int OpenComPortByName(const char* Device, unsigned char* ControllerAddr, int* PortHandle)
{
    if (const int refusal = ports::StartOpen(PortHandle, {ControllerAddr});
        refusal != link::kResultOk) {
        return refusal;
    }
    return ports::OpenInFreeSlot(PortHandle, ControllerAddr, [&](link::Link& link) {
        return link::OpenSerialLinkByName(link, Device);
    });
}

// Tries ports 1 to 10 in order and stops at the first where a controller answers. If 1 and 2 fail
// and 3 answers, *Port becomes 3. Failed tries leave *ControllerAddr alone, so each port is probed
// with the address the caller gave.
int AutoOpenComPort(int* Port, unsigned char* ControllerAddr, int /*Reserved*/, int* PortHandle)
{
    if (const int refusal = ports::StartOpen(PortHandle, {Port, ControllerAddr});
        refusal != link::kResultOk) {
        return refusal;
    }
    for (int port = 1; port <= kAutoOpenLastPort; ++port) {
        // The detail tells why the last port tried failed.
        diagnostics::ClearErrorDetail();
        if (OpenPortNumber(port, ControllerAddr, PortHandle) == link::kResultOk) {
            *Port = port;
            return link::kResultOk;
        }
    }
    // *Port still holds the caller's value here, and *PortHandle the -1 that StartOpen wrote.
    return link::kErrComm;
}

// The kind is part of the request: the handle of a network link is refused with kErrComm and that
// link stays open.
int CloseSpecComPort(int PortHandle)
{
    if (!diagnostics::StartCall()) {
        return link::kErrInvalidArgument;
    }
    return ports::CloseLinkOfKind(PortHandle, link::LinkKind::kSerial);
}

int CloseComPort(void)
{
    if (!diagnostics::StartCall()) {
        return link::kErrInvalidArgument;
    }
    // CloseLinkIf passes over empty slots and network links. Its answer is not used, so the call
    // returns kResultOk even when no serial link was open.
    for (int slot = link::kFirstSlot; slot <= link::kLastSlot; ++slot) {
        ports::CloseLinkIf(slot, link::LinkKind::kSerial, [](const link::Link&) { return true; });
    }
    return link::kResultOk;
}
