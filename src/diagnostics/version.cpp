// The library's version, as the header it was built with states it.
#include "Talvex.h"
#include "diagnostics/error_detail.h"

int GetLibraryVersion(void)
{
    talvex::diagnostics::ClearErrorDetail();
    return TALVEX_VERSION_NUMBER;
}
