/*
 * Usage: first_exchange talvex LIBRARY PORT | modbus LIBRARY PORT
 * Loads LIBRARY with dlopen, connects to a controller on 127.0.0.1:PORT and
 * completes one exchange: GetControllerInfo through Talvex, or a read of one
 * holding register through libmodbus. Prints the microseconds from before
 * the load to the end of the exchange; exits 1 when a step fails.
 */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef int (*OpenNetPortCall)(int, const char*, unsigned char*, int*);
typedef int (*GetControllerInfoCall)(
    unsigned char*, unsigned char*, unsigned char*, unsigned char*, unsigned char*, int);
typedef void* (*ModbusNewTcpCall)(const char*, int);
typedef int (*ModbusConnectCall)(void*);
typedef int (*ModbusReadRegistersCall)(void*, int, int, uint16_t*);

static double MicrosecondsSince(const struct timespec* start)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)(now.tv_sec - start->tv_sec) * 1e6 +
           (double)(now.tv_nsec - start->tv_nsec) / 1e3;
}

/* dlsym returns an object pointer; POSIX guarantees it converts to a
 * function pointer, which the memcpy says without a cast C forbids. */
static void Symbol(void* library, const char* name, void* function, size_t size)
{
    void* address = dlsym(library, name);
    memcpy(function, &address, size);
}

static int TalvexExchange(void* library, int port)
{
    OpenNetPortCall openNetPort = NULL;
    GetControllerInfoCall getControllerInfo = NULL;
    Symbol(library, "OpenNetPort", &openNetPort, sizeof openNetPort);
    Symbol(library, "GetControllerInfo", &getControllerInfo, sizeof getControllerInfo);
    unsigned char address = 0x00;
    unsigned char info[3];
    unsigned char flags = 0;
    int handle = -1;
    return openNetPort != NULL && getControllerInfo != NULL &&
           openNetPort(port, "127.0.0.1", &address, &handle) == 0 &&
           getControllerInfo(&address, &info[0], &info[1], &info[2], &flags, handle) == 0;
}

static int ModbusExchange(void* library, int port)
{
    ModbusNewTcpCall newTcp = NULL;
    ModbusConnectCall connect = NULL;
    ModbusReadRegistersCall readRegisters = NULL;
    Symbol(library, "modbus_new_tcp", &newTcp, sizeof newTcp);
    Symbol(library, "modbus_connect", &connect, sizeof connect);
    Symbol(library, "modbus_read_registers", &readRegisters, sizeof readRegisters);
    if (newTcp == NULL || connect == NULL || readRegisters == NULL) {
        return 0;
    }
    void* context = newTcp("127.0.0.1", port);
    uint16_t value = 0;
    return context != NULL && connect(context) == 0 && readRegisters(context, 0, 1, &value) == 1;
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: %s talvex|modbus LIBRARY PORT\n", argv[0]);
        return 2;
    }
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    void* library = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        return 1;
    }
    const int port = atoi(argv[3]);
    const int done = strcmp(argv[1], "talvex") == 0 ? TalvexExchange(library, port)
                                                    : ModbusExchange(library, port);
    if (!done) {
        return 1;
    }
    printf("%.1f\n", MicrosecondsSince(&start));
    return 0;
}
