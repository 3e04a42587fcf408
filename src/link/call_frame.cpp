#include "link/call_frame.h"

#include "diagnostics/call_start.h"
#include "diagnostics/failure_sentences.h"
#include "link/link_table.h"
#include "link/results.h"

namespace talvex::link {

Link* EnterCall(int linkHandle, Pointers pointers, int* refusal)
{
    if (!diagnostics::StartCall()) {
        *refusal = kErrInvalidArgument;
        return nullptr;
    }
    Link* link = FindLink(linkHandle);
    if (link == nullptr) {
        diagnostics::NoLinkForHandle(linkHandle);
        *refusal = kErrInvalidHandle;
        return nullptr;
    }
    if (AnyNull(pointers)) {
        diagnostics::NullArgument(linkHandle);
        *refusal = kErrInvalidArgument;
        return nullptr;
    }
    return link;
}

}  // namespace talvex::link
