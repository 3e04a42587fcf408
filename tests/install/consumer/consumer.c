/* A host program that sees only the installed header and library. */
#include <stdio.h>

#include <Talvex.h>

/* Stops at the first failed check and returns 1, so the exit status carries the verdict. */
int main(void)
{
    unsigned char address = 0;
    unsigned char flags = 0;
    /* Starts at 7 so that the -1 checked after the failed open must have been written by the
       library. */
    int handle = 7;
    if (fnTalvex() != 42 || nTalvex != 0) {
        puts("boilerplate exports misbehave");
        return 1;
    }
    /* Nothing has been opened yet, so handle 1 refers to no link. */
    if (SetRelay(&address, 1, &flags, 1) != ERR_INVALID_HANDLE) {
        puts("a command on an empty slot must answer ERR_INVALID_HANDLE");
        return 1;
    }
    if (OpenComPortByName("", &address, &handle) != ERR_COMM || handle != -1) {
        puts("an empty device name must fail with ERR_COMM and handle -1");
        return 1;
    }
    if (GetLibraryVersion() != TALVEX_VERSION_NUMBER) {
        puts("the library's version differs from its header's");
        return 1;
    }
    printf("consumer ok, Talvex %d.%d.%d\n", TALVEX_VERSION_MAJOR, TALVEX_VERSION_MINOR,
           TALVEX_VERSION_PATCH);
    return 0;
}
