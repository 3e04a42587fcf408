/* A C99 host on Windows: the header imports from Talvex.dll through its
 * import library, and the calls arrive. */
#include <stdio.h>

#include "Talvex.h"

static int Check(int holds, const char* what)
{
    if (!holds) {
        printf("failed: %s\n", what);
    }
    return !holds;
}

int main(void)
{
    unsigned char address = 0x00;
    unsigned char flags = 0x00;
    int handle = 0;
    int failures = 0;
    /* There is no COM port 0, and slot 1 is empty. */
    failures += Check(OpenComPort(0, &address, &handle) == ERR_COMM && handle == -1,
                      "OpenComPort(0) gives ERR_COMM and handle -1");
    failures += Check(SetRelay(&address, 1, &flags, 1) == ERR_INVALID_HANDLE,
                      "SetRelay on an empty slot gives ERR_INVALID_HANDLE");
    failures += Check(CloseComPort() == RESULT_OK, "CloseComPort gives RESULT_OK");
    printf("%d checks failed\n", failures);
    return failures;
}
