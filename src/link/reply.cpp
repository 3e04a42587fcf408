/*
 * Judges an assembled reply's CRC, and reports a rejected reply before returning its result code.
 */
#include "link/reply.h"

#include "crc16.h"
#include "diagnostics/failure_sentences.h"

namespace talvex::link {

bool CrcIsGood(const Link& link)
{
    const int n = link.receiveCount;
    // The count includes the reply's own CRC bytes, so an intact reply leaves 0.
    return n > 0 && Crc16({link.receiveBuffer, static_cast<std::size_t>(n)}) == 0;
}

int CrcFailed(const Link& link)
{
    diagnostics::BadCrc(link.slot, !link.inTable, link.receiveCount);
    return kErrCrc;
}

int StatusFailed(const Link& link, int status)
{
    diagnostics::ControllerStatus(link.slot, !link.inTable, status);
    return status;
}

}  // namespace talvex::link
