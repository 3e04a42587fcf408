#include "link/reply.h"

#include "link/crc16.h"

namespace talvex::link {

bool CrcIsGood(const Link& link)
{
    const int n = link.receiveCount;
    return n > 0 && Crc16({link.receiveBuffer, static_cast<std::size_t>(n)}) == 0;
}

}  // namespace talvex::link
