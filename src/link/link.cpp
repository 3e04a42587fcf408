#include "link/link.h"

#include <cstdlib>
#include <cstring>

namespace talvex::link {

void FreeLink::operator()(Link* link) const
{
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

}  // namespace talvex::link
