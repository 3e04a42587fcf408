/*
 * A host's poll loop: fetch tag and EAS messages, acknowledge each one, and
 * reconnect when the link is lost.
 *
 *   poll_loop (--net HOST:PORT | --device PATH) [--count N] [--seconds S]
 *
 * Ends with status 0 after N messages (or after S seconds when no --count is
 * given), 1 when the time runs out first, 2 on a bad command line.
 */
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <Talvex.h>

#ifdef _WIN32
#include <windows.h>
static void PauseMs(unsigned ms)
{
    Sleep(ms);
}
#else
static void PauseMs(unsigned ms)
{
    struct timespec pause = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
    nanosleep(&pause, NULL);
}
#endif

/* The controller's pace: a poll that finds nothing waits this long. */
enum { kIdlePollMs = 200, kReconnectPauseMs = 500 };

struct Options {
    const char* netHost; /* "127.0.0.1" of --net 127.0.0.1:4001, or NULL */
    int netPort;
    const char* device; /* --device path, or NULL */
    long count;         /* 0: no bound */
    long seconds;       /* 0: no bound */
};

static int ParseOptions(int argc, char** argv, struct Options* options, char* hostText, size_t room)
{
    memset(options, 0, sizeof *options);
    for (int i = 1; i + 1 < argc; i += 2) {
        const char* value = argv[i + 1];
        if (strcmp(argv[i], "--net") == 0) {
            const char* colon = strrchr(value, ':');
            if (colon == NULL || (size_t)(colon - value) >= room) {
                return 0;
            }
            memcpy(hostText, value, (size_t)(colon - value));
            hostText[colon - value] = '\0';
            options->netHost = hostText;
            options->netPort = atoi(colon + 1);
        } else if (strcmp(argv[i], "--device") == 0) {
            options->device = value;
        } else if (strcmp(argv[i], "--count") == 0) {
            options->count = atol(value);
        } else if (strcmp(argv[i], "--seconds") == 0) {
            options->seconds = atol(value);
        } else {
            return 0;
        }
    }
    return argc % 2 == 1 && (options->netHost != NULL) != (options->device != NULL);
}

/* Opens the link; the controller address that answered lands in *address. */
static int OpenLink(const struct Options* options, unsigned char* address, int* handle)
{
    if (options->netHost != NULL) {
        return OpenNetPort(options->netPort, options->netHost, address, handle);
    }
    return OpenComPortByName(options->device, address, handle);
}

static void CloseLink(const struct Options* options, int handle)
{
    if (options->netHost != NULL) {
        CloseNetPort(handle);
    } else {
        CloseSpecComPort(handle);
    }
}

static void PrintBytes(const char* label, const unsigned char* bytes, unsigned length)
{
    printf(" %s", label);
    for (unsigned i = 0; i < length; ++i) {
        printf(" %02X", bytes[i]);
    }
}

/*
 * Fetches the oldest tag message. Returns 1 when one was printed, 0 when the
 * queue was empty, or a negative library result.
 */
static int PollTag(unsigned char* address, int handle)
{
    unsigned char head[TALVEX_TAG_HEAD_SIZE];
    unsigned char data[TALVEX_TAG_DATA_SIZE];
    unsigned char dataFlag = 0;
    unsigned char dataLength = 0;
    unsigned char flags = 0;
    int result = GetTagMessage(address, head, &dataFlag, data, &dataLength, &flags, handle);
    if (result != RESULT_OK) {
        return -result;
    }
    /* An empty queue is answered with status 0x11: code 1, flag 1. A
     * non-zero status code writes only the flags, so the flag tells. */
    if (flags & 0x01) {
        return 0;
    }
    printf("tag");
    PrintBytes("head", head, TALVEX_TAG_HEAD_SIZE);
    PrintBytes("data", data, dataLength);
    printf("\n");
    return 1;
}

/* As PollTag, for the oldest EAS message. */
static int PollEas(unsigned char* address, int handle)
{
    unsigned char data[TALVEX_EAS_DATA_SIZE];
    unsigned char length = 0;
    unsigned char code = 0;
    unsigned char flags = 0;
    int result = GetEASMessage(address, data, &length, &code, &flags, handle);
    if (result != RESULT_OK) {
        return -result;
    }
    if (code != 0 || length == 0) {
        return 0;
    }
    printf("eas");
    PrintBytes("data", data, length);
    printf("\n");
    return 1;
}

int main(int argc, char** argv)
{
    struct Options options;
    char hostText[64];
    if (!ParseOptions(argc, argv, &options, hostText, sizeof hostText)) {
        fprintf(stderr,
                "usage: poll_loop (--net HOST:PORT | --device PATH) [--count N] [--seconds S]\n");
        return 2;
    }
    const time_t end = options.seconds > 0 ? time(NULL) + options.seconds : 0;
    long messages = 0;
    long reconnects = 0;
    int handle = -1;
    unsigned char address = 0;

    while ((options.count == 0 || messages < options.count) && (end == 0 || time(NULL) < end)) {
        if (handle < 0) {
            if (OpenLink(&options, &address, &handle) != RESULT_OK) {
                PauseMs(kReconnectPauseMs);
                continue;
            }
            printf("connected to controller %u\n", address);
        }
        int found = PollTag(&address, handle);
        if (found == 0) {
            found = PollEas(&address, handle);
        }
        if (found > 0) {
            /* 'A' removes the message just reported; it has no reply. */
            found = Acknowledge(&address, handle) == RESULT_OK ? 1 : -ERR_COMM;
            ++messages;
        }
        if (found == -ERR_COMM || found == -ERR_INVALID_HANDLE) {
            printf("link lost, reconnecting\n");
            ++reconnects;
            CloseLink(&options, handle);
            handle = -1;
        } else if (found == 0) {
            PauseMs(kIdlePollMs);
        }
    }
    if (handle >= 0) {
        CloseLink(&options, handle);
    }
    printf("%ld messages, %ld reconnects\n", messages, reconnects);
    return options.count == 0 || messages >= options.count ? 0 : 1;
}
