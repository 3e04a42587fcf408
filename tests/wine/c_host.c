/* A C99 host on Windows: the header imports from Talvex.dll through its
 * import library, and the calls arrive. */
#include "Talvex.h"

int main(void)
{
    unsigned char address = 0x00;
    unsigned char flags = 0x00;
    int handle = 0;
    int failures = 0;
    /* There is no COM port 0, and slot 1 is empty. */
    failures += OpenComPort(0, &address, &handle) != ERR_COMM || handle != -1;
    failures += SetRelay(&address, 1, &flags, 1) != ERR_INVALID_HANDLE;
    failures += CloseComPort() != RESULT_OK;
    return failures;
}
