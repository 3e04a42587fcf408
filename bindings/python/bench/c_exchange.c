/* The floor for the Python figures: GetControllerInfo exchanges from C over
 * loopback TCP. Usage: c_exchange HOST PORT CALLS; prints microseconds a call,
 * the best of seven rounds. */
#include <Talvex.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double Seconds(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        fputs("usage: c_exchange HOST PORT CALLS\n", stderr);
        return 2;
    }
    unsigned char address = 0;
    unsigned char info1 = 0;
    unsigned char info2 = 0;
    unsigned char info3 = 0;
    unsigned char flags = 0;
    int handle = -1;
    if (OpenNetPort(atoi(argv[2]), argv[1], &address, &handle) != RESULT_OK) {
        fputs("c_exchange: no controller\n", stderr);
        return 1;
    }
    const long calls = atol(argv[3]);
    double best = 0.0;
    for (int round = 0; round < 7; ++round) {
        const double start = Seconds();
        for (long i = 0; i < calls; ++i) {
            if (GetControllerInfo(&address, &info1, &info2, &info3, &flags, handle) != RESULT_OK) {
                fputs("c_exchange: exchange failed\n", stderr);
                return 1;
            }
        }
        const double taken = Seconds() - start;
        best = round == 0 || taken < best ? taken : best;
    }
    printf("%.2f\n", best * 1e6 / (double)calls);
    CloseNetPort(handle);
    return 0;
}
