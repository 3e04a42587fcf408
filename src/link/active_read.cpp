/*
 * Reads what the controller sent on its own: once EnterCall admits the call, the link's medium
 * does the read while `use` holds the link.
 */
#include "link/active_read.h"

#include "link/call_frame.h"
#include "link/medium.h"
#include "link/results.h"

namespace talvex::link {

int ReadActiveData(int linkHandle, std::uint8_t* data, int* length)
{
    int refusal = kResultOk;
    const LinkUse use = EnterCall(linkHandle, {data, length}, &refusal);
    if (use.Get() == nullptr) {
        return refusal;
    }
    Link& link = *use.Get();
    return link.medium->readWaiting(link, data, length);
}

}  // namespace talvex::link
