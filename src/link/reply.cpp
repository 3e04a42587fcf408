#include "link/reply.h"

#include "link/crc16.h"

namespace talvex::link {

bool CrcResidueIsZero(CPortContext& port)
{
    const int n = port.receiveCount;
    Crc16(port.receiveBuffer, n);
    return n > 0 && port.receiveBuffer[n] == 0 && port.receiveBuffer[n + 1] == 0;
}

}  // namespace talvex::link
