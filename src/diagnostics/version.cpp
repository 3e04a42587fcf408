// The library's version, as the header it was built with states it.
#include "Talvex.h"
#include "diagnostics/call_start.h"

int GetLibraryVersion(void)
{
    // Inside a trace function only the outer call's detail is spared: the
    // version is no result that could be refused.
    talvex::diagnostics::StartCall();
    return TALVEX_VERSION_NUMBER;
}
