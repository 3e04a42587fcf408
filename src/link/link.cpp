/*
 * Manages link records with calloc and free, so a new link starts with all its fields zero.
 */
#include "link/link.h"

#include <cstdlib>
#include <cstring>

namespace talvex::link {

void FreeLink::operator()(Link* link) const
{
    // Freed first, because its pointer is stored in the record freed next.
    std::free(link->addressText.chars);
    std::free(link);
}

LinkOwner NewLink()
{
    return LinkOwner(static_cast<Link*>(std::calloc(1, sizeof(Link))));
}

void ClearReceive(Link& link)
{
    link.receiveCount = 0;
    std::memset(link.receiveBuffer, 0, sizeof link.receiveBuffer);
}

void CopyReceived(const Link& link, int count, std::uint8_t* data, int* length)
{
    // With nothing received, `data` stays untouched and only *length is written.
    if (count > 0) {
        std::memcpy(data, link.receiveBuffer, static_cast<std::size_t>(count));
    }
    *length = count;
}

}  // namespace talvex::link
