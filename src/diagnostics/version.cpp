// The library's version, as the header it was built with states it.
#include "Talvex.h"

int GetLibraryVersion(void)
{
    return TALVEX_VERSION_NUMBER;
}
