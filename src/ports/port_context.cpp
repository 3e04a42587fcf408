/*
 * Ties a link's medium to the lifetime of its context: the destructor closes what is still open,
 * choosing the close by linkKind. Both close functions test openFlag and linkKind first, so
 * calling one again after it has succeeded returns kResultOk and leaves the platform alone.
 */
#include "ports/port_context.h"

#include <cstring>

namespace talvex {

CPortContext::CPortContext()
{
    std::memset(receiveBuffer, 0, sizeof receiveBuffer);
}

CPortContext::~CPortContext()
{
    if (openFlag == 1) {
        if (linkKind == LINK_SERIAL && serialHandle != platform::kNoSerialHandle) {
            CloseSerialLink();
            serialHandle = platform::kNoSerialHandle;
        } else if (linkKind == LINK_NET && socket != 0) {
            CloseNetLink();
        }
        openFlag = 0;
    }
}

int CPortContext::CloseSerialLink()
{
    if (openFlag == 0 || linkKind != LINK_SERIAL || serialHandle == platform::kNoSerialHandle) {
        return link::kResultOk;
    }
    // A failed close returns before openFlag and serialHandle change, so the call can be repeated.
    if (!platform::SerialClose(serialHandle)) {
        return link::kErrComm;
    }
    openFlag = 0;
    serialHandle = platform::kNoSerialHandle;
    return link::kResultOk;
}

int CPortContext::CloseNetLink()
{
    if (openFlag == 0 || linkKind != LINK_NET) {
        return link::kResultOk;
    }
    platform::SocketSetBlocking(socket, true);
    platform::SocketShutdownSend(socket);
    if (platform::SocketClose(socket)) {
        socket = platform::kInvalidSocket;
    }
    platform::SocketCleanup();
    openFlag = 0;
    return link::kResultOk;
}

void CPortContext::ClearReceive()
{
    // The count and the bytes are reset together, so nothing of an earlier reply remains.
    receiveCount = 0;
    std::memset(receiveBuffer, 0, sizeof receiveBuffer);
}

}  // namespace talvex
