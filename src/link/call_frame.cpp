/*
 * Admits a call by checking the trace function, the handle and the pointers in that order, so a
 * bad handle is reported even when a pointer is also NULL.
 */
#include "link/call_frame.h"

#include "diagnostics/call_start.h"
#include "diagnostics/failure_sentences.h"
#include "link/results.h"

namespace talvex::link {

LinkUse EnterCall(int linkHandle, Pointers pointers, int* refusal, Pointers morePointers)
{
    if (!diagnostics::StartCall()) {
        *refusal = kErrInvalidArgument;
        return {};
    }
    LinkUse use(linkHandle);
    if (use.Get() == nullptr) {
        diagnostics::NoLinkForHandle(linkHandle);
        *refusal = kErrInvalidHandle;
        return {};
    }
    if (AnyNull(pointers) || AnyNull(morePointers)) {
        diagnostics::NullArgument(linkHandle);
        *refusal = kErrInvalidArgument;
        // Leaving here destroys `use`, which takes this call off the slot's count.
        return {};
    }
    return use;
}

}  // namespace talvex::link
