// The call frame of every export that takes a handle: the start of the call,
// then the handle's link, then the pointer arguments.
#pragma once

#include "link/link.h"
#include "link/link_table.h"
#include "link/pointer_args.h"

namespace talvex::link {

// The hold on the link in slot `linkHandle`, for the whole call, when the call
// may start, there is a link and none of `pointers` and `morePointers` is
// NULL. Otherwise an
// empty hold, with *refusal set to
// ERR_INVALID_ARGUMENT inside a trace function, ERR_INVALID_HANDLE, or, for
// a good handle, ERR_INVALID_ARGUMENT, and the reason recorded.
LinkUse EnterCall(int linkHandle, Pointers pointers, int* refusal, Pointers morePointers = {});

}  // namespace talvex::link
