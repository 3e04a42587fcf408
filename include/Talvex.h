/*
 * Talvex: host-side driver for RFID security portal controllers.
 *
 * Every function returns one of the result codes below. Out-parameters are
 * written only when the call returns RESULT_OK, except where a function's
 * comment says otherwise. Calls are synchronous and block the calling thread;
 * never run two calls on one PortHandle at once, and never run an open or
 * close call at the same time as any other call.
 *
 * Value arguments of type int travel as their low 8 bits. Buffers are owned
 * by the caller and must hold the sizes given by the TALVEX_*_SIZE constants.
 */
#ifndef TALVEX_H
#define TALVEX_H

#include <stddef.h>

#if defined(_WIN32)
#if defined(TALVEX_BUILDING)
/* Talvex.def is the one list of the DLL's exports and their ordinals. */
#define TALVEX_API
#else
#define TALVEX_API __declspec(dllimport)
#endif
#else
#define TALVEX_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. 1 to 15 are the controller's own status codes, passed on unchanged. */
enum {
    RESULT_OK = 0,
    ERR_COMM = 48,           /* send or receive failed or timed out; open failed; wrong link kind */
    ERR_CRC = 49,            /* the reply arrived whole but its CRC was wrong */
    ERR_INVALID_HANDLE = 55, /* PortHandle outside 1..255, empty slot, or no usable medium */
    ERR_NO_DATA = 238,       /* GetActiveData found nothing, or the link is closed */
    ERR_INVALID_ARGUMENT = 255 /* an argument the frame cannot carry; nothing was sent */
};

/* Buffer sizes that callers must provide. */
enum {
    TALVEX_CLOCK_DATA_SIZE = 250,
    TALVEX_CHANNEL_DATA_SIZE = 250,
    TALVEX_EAS_DATA_SIZE = 250,
    TALVEX_TAG_DATA_SIZE = 243,
    TALVEX_TAG_HEAD_SIZE = 6,
    TALVEX_BIT_DATA_SIZE = 242,
    TALVEX_ALARM_RULE_SIZE = 62,
    TALVEX_ACTIVE_DATA_SERIAL_SIZE = 1000,
    TALVEX_ACTIVE_DATA_NET_SIZE = 5000,
    TALVEX_MAX_DOC_LEN = 181
};

/* One statistics record: a 16-bit and an 8-bit counter. */
typedef struct StatRecord {
    unsigned short Value16;
    unsigned char Value8;
} StatRecord;

/* ---- Open and close ---------------------------------------------------- */

/* Opens COM port Port and probes it with the identity command. On success
 * writes the slot to *PortHandle and the answering controller's address to
 * *ControllerAddr. *PortHandle is always written (-1 on failure).
 * Returns 0 or ERR_COMM. */
TALVEX_API int OpenComPort(int Port, unsigned char* ControllerAddr, int* PortHandle);

/* Tries OpenComPort on COM 1 to 10 in turn; on success writes the port number
 * to *Port. Returns 0 or ERR_COMM. Reserved is ignored. */
TALVEX_API int AutoOpenComPort(int* Port,
                               unsigned char* ControllerAddr,
                               int Reserved,
                               int* PortHandle);

/* Closes one serial link. Returns 0, ERR_COMM (empty slot or not a serial
 * link) or ERR_INVALID_HANDLE (handle outside 1..255). */
TALVEX_API int CloseSpecComPort(int PortHandle);

/* Closes every serial link; network links stay open. Returns 0. */
TALVEX_API int CloseComPort(void);

/* Connects to a controller at the dotted IPv4 address IPAddr, TCP port Port
 * (low 16 bits), and probes it. An open link with the same address text is
 * closed first, whatever the outcome. Returns 0 or ERR_COMM; *PortHandle is
 * always written (-1 on failure). */
TALVEX_API int OpenNetPort(int Port,
                           const char* IPAddr,
                           unsigned char* ControllerAddr,
                           int* PortHandle);

/* Closes one network link. Returns 0, ERR_COMM or ERR_INVALID_HANDLE. */
TALVEX_API int CloseNetPort(int PortHandle);

/* As OpenComPort, for a serial device named by its path ("/dev/ttyUSB0") or,
 * on Windows, by "COM12" or "\\.\COM12". A NULL or empty name returns ERR_COMM
 * and writes -1. */
TALVEX_API int OpenComPortByName(const char* Device,
                                 unsigned char* ControllerAddr,
                                 int* PortHandle);

/* ---- Administration ---------------------------------------------------- */

/* 'G': reads the three information bytes. Only a reply with status 0x00 is
 * accepted, so the result is 0, ERR_COMM or ERR_INVALID_HANDLE. */
TALVEX_API int GetControllerInfo(unsigned char* ControllerAddr,
                                 unsigned char* InfoByte1,
                                 unsigned char* InfoByte2,
                                 unsigned char* InfoByte3,
                                 unsigned char* StatusFlags,
                                 int PortHandle);

/* 'K': sends the two bytes of an address setting. */
TALVEX_API int SetControllerAddr(unsigned char* ControllerAddr,
                                 int AddrParam1,
                                 int AddrParam2,
                                 unsigned char* StatusFlags,
                                 int PortHandle);

/* 'M': sends *Mode and writes back the mode the controller reports. Only a
 * reply with status 0x00 is accepted (0, ERR_COMM or ERR_INVALID_HANDLE). */
TALVEX_API int ModeSwitch(unsigned char* ControllerAddr,
                          unsigned char* Mode,
                          unsigned char* StatusFlags,
                          int PortHandle);

/* 'N': sends *IRDirection and writes back the controller's setting. */
TALVEX_API int IRDirectionSetting(unsigned char* ControllerAddr,
                                  unsigned char* IRDirection,
                                  unsigned char* StatusFlags,
                                  int PortHandle);

/* 'Z': *ReaderConnection becomes 1 when the reader is connected, else 0. */
TALVEX_API int GetControllerReaderConnectionStatus(unsigned char* ControllerAddr,
                                                   unsigned char* ReaderConnection,
                                                   unsigned char* StatusFlags,
                                                   int PortHandle);

/* '@': sends the six bytes at ClockBytes. */
TALVEX_API int SetClock(unsigned char* ControllerAddr,
                        unsigned char* ClockBytes,
                        unsigned char* StatusFlags,
                        int PortHandle);

/* '@' with six zero bytes: copies the reply's data (Len - 5 bytes, up to
 * TALVEX_CLOCK_DATA_SIZE) to ClockBuffer. */
TALVEX_API int GetClock(unsigned char* ControllerAddr,
                        unsigned char* ClockBuffer,
                        unsigned char* StatusFlags,
                        int PortHandle);

/* 'D': clears the controller's buffer. */
TALVEX_API int ClearControllerBuffer(unsigned char* ControllerAddr,
                                     unsigned char* StatusFlags,
                                     int PortHandle);

/* 'F': sends the seven configuration bytes. */
TALVEX_API int ConfigureController(unsigned char* ControllerAddr,
                                   int Config1,
                                   int Config2,
                                   int Config3,
                                   int Config4,
                                   int Config5,
                                   int Config6,
                                   int Config7,
                                   unsigned char* StatusFlags,
                                   int PortHandle);

/* 'R': reads the seven configuration bytes. */
TALVEX_API int GetControllerConfig(unsigned char* ControllerAddr,
                                   unsigned char* Config1,
                                   unsigned char* Config2,
                                   unsigned char* Config3,
                                   unsigned char* Config4,
                                   unsigned char* Config5,
                                   unsigned char* Config6,
                                   unsigned char* Config7,
                                   unsigned char* StatusFlags,
                                   int PortHandle);

/* ---- Records and events ------------------------------------------------ */

/* 'C': fetches one channel message. Returns 0 for every reply with a good
 * CRC, whatever its status; the status goes to *StatusCode and *StatusFlags,
 * the data (Len - 5 bytes, up to TALVEX_CHANNEL_DATA_SIZE) to ChannelData. */
TALVEX_API int GetChannelMessage(unsigned char* ControllerAddr,
                                 unsigned char* ChannelData,
                                 unsigned char* ChannelDataLen,
                                 unsigned char* StatusCode,
                                 unsigned char* StatusFlags,
                                 int PortHandle);

/* 'C' read as a tag message: 6-byte head, flag byte, and tag data (Len - 12
 * bytes, up to TALVEX_TAG_DATA_SIZE) when the flag is not 0. Returns 0 for
 * every reply with a good CRC; a non-zero status writes only *StatusFlags.
 * *ControllerAddr is never written. */
TALVEX_API int GetTagMessage(unsigned char* ControllerAddr,
                             unsigned char* TagHead,
                             unsigned char* TagDataFlag,
                             unsigned char* TagData,
                             unsigned char* TagDataLen,
                             unsigned char* StatusFlags,
                             int PortHandle);

/* 'A': sends the acknowledgement and reads no reply. Returns the result of
 * the send: 0, ERR_COMM or ERR_INVALID_HANDLE. */
TALVEX_API int Acknowledge(unsigned char* ControllerAddr, int PortHandle);

/* 'L': fetches one EAS message, read as GetChannelMessage reads its reply. */
TALVEX_API int GetEASMessage(unsigned char* ControllerAddr,
                             unsigned char* EASData,
                             unsigned char* EASDataLen,
                             unsigned char* StatusCode,
                             unsigned char* StatusFlags,
                             int PortHandle);

/* 't': reads three statistics records. */
TALVEX_API int StatisticalMsg(unsigned char* ControllerAddr,
                              StatRecord* Stat1,
                              StatRecord* Stat2,
                              StatRecord* Stat3,
                              unsigned char* StatusFlags,
                              int PortHandle);

/* 'u': clears the controller's statistics. */
TALVEX_API int ClearStatisticalMsg(unsigned char* ControllerAddr,
                                   unsigned char* StatusFlags,
                                   int PortHandle);

/* Sends nothing; hands over the raw bytes waiting on the link. Serial: what
 * is waiting now, at most 1000 bytes (the rest is discarded); returns 0 or
 * ERR_NO_DATA and writes *ActiveDataLen in both cases. Network: what is
 * waiting or arrives within 1 s, at most 5000 bytes; returns 0 (writing
 * *ActiveDataLen), ERR_COMM (nothing within 1 s) or ERR_NO_DATA (connection
 * closed). ActiveData must hold TALVEX_ACTIVE_DATA_SERIAL_SIZE or
 * TALVEX_ACTIVE_DATA_NET_SIZE bytes. */
TALVEX_API int GetActiveData(unsigned char* ActiveData, int* ActiveDataLen, int PortHandle);

/* ---- Reader, alarm and output settings --------------------------------- */

/* 'q': sends the read parameters; ReadParamPair is 2 bytes, BitData holds
 * ceil((BitLen & 0xFF) / 8) bytes. */
TALVEX_API int SetReadParameter(unsigned char* ControllerAddr,
                                int ReadParam1,
                                int ReadParam2,
                                int ReadParam3,
                                int ReadParam4,
                                int ReadParam5,
                                unsigned char* ReadParamPair,
                                int BitLen,
                                unsigned char* BitData,
                                unsigned char* StatusFlags,
                                int PortHandle);

/* 'i': reads the read parameters; BitData receives Len - 13 bytes (up to
 * TALVEX_BIT_DATA_SIZE) and is untouched when there are none. */
TALVEX_API int GetReadParameter(unsigned char* ControllerAddr,
                                unsigned char* ReadParam1,
                                unsigned char* ReadParam2,
                                unsigned char* ReadParam3,
                                unsigned char* ReadParam4,
                                unsigned char* ReadParam5,
                                unsigned char* ReadParamPair,
                                unsigned char* BitLen,
                                unsigned char* BitData,
                                unsigned char* StatusFlags,
                                int PortHandle);

/* 'j': sends the four work parameters. */
TALVEX_API int SetWorkParameter(unsigned char* ControllerAddr,
                                int WorkParam1,
                                int WorkParam2,
                                int WorkParam3,
                                int WorkParam4,
                                unsigned char* StatusFlags,
                                int PortHandle);

/* 'k': reads the four work parameters. */
TALVEX_API int GetWorkParameter(unsigned char* ControllerAddr,
                                unsigned char* WorkParam1,
                                unsigned char* WorkParam2,
                                unsigned char* WorkParam3,
                                unsigned char* WorkParam4,
                                unsigned char* StatusFlags,
                                int PortHandle);

/* 's': sends the 2-byte EAS work style. *ControllerAddr takes the reply's
 * address whenever the CRC is good; *StatusFlags becomes 0 on success. */
TALVEX_API int SetEASWorkStyle(unsigned char* ControllerAddr,
                               unsigned char* EASWorkStyle,
                               unsigned char* StatusFlags,
                               int PortHandle);

/* 'g': reads the 2-byte EAS work style; address and flags as SetEASWorkStyle. */
TALVEX_API int GetEASWorkStyle(unsigned char* ControllerAddr,
                               unsigned char* EASWorkStyle,
                               unsigned char* StatusFlags,
                               int PortHandle);

/* 'f': sends the parameter byte and two TALVEX_ALARM_RULE_SIZE-byte records. */
TALVEX_API int SetEASAlarmRules(unsigned char* ControllerAddr,
                                int AlarmRuleParam,
                                unsigned char* AlarmRule1,
                                unsigned char* AlarmRule2,
                                unsigned char* StatusFlags,
                                int PortHandle);

/* 'r': reads the parameter byte and the two alarm rule records. */
TALVEX_API int GetEASAlarmRules(unsigned char* ControllerAddr,
                                unsigned char* AlarmRuleParam,
                                unsigned char* AlarmRule1,
                                unsigned char* AlarmRule2,
                                unsigned char* StatusFlags,
                                int PortHandle);

/* 'd': sends *DocNum (low byte first) and DocLen & 0xFF document bytes.
 * A length above TALVEX_MAX_DOC_LEN returns ERR_INVALID_ARGUMENT before
 * anything is sent. */
TALVEX_API int SetDocAndNum(unsigned char* ControllerAddr,
                            unsigned short* DocNum,
                            int DocLen,
                            unsigned char* DocData,
                            unsigned char* StatusFlags,
                            int PortHandle);

/* 'n': sends *ReadedNum, low byte first. */
TALVEX_API int SetReadedNum(unsigned char* ControllerAddr,
                            unsigned short* ReadedNum,
                            unsigned char* StatusFlags,
                            int PortHandle);

/* 'W': sends one voice notification byte. */
TALVEX_API int SetVoiceNotify(unsigned char* ControllerAddr,
                              int VoiceNotify,
                              unsigned char* StatusFlags,
                              int PortHandle);

/* 'O': sends one relay byte. */
TALVEX_API int SetRelay(unsigned char* ControllerAddr,
                        int RelayValue,
                        unsigned char* StatusFlags,
                        int PortHandle);

/* 'B': sends six buzzer and LED control bytes. */
TALVEX_API int BuzzerAndLEDControl(unsigned char* ControllerAddr,
                                   int BuzzerLED1,
                                   int BuzzerLED2,
                                   int BuzzerLED3,
                                   int BuzzerLED4,
                                   int BuzzerLED5,
                                   int BuzzerLED6,
                                   unsigned char* StatusFlags,
                                   int PortHandle);

/* 'r' with one byte: sets the inventory status. */
TALVEX_API int SetInventoryStatus(unsigned char* ControllerAddr,
                                  int InventoryStatus,
                                  unsigned char* StatusFlags,
                                  int PortHandle);

/* 'r' with one byte: the same request as SetInventoryStatus. */
TALVEX_API int EnableInventoty(unsigned char* ControllerAddr,
                               int InventoryEnable,
                               unsigned char* StatusFlags,
                               int PortHandle);

/* ---- Boilerplate ------------------------------------------------------- */

/*
 * fnTalvex returns 42; nTalvex is 0 and never changes. Talvex.dll exports
 * them, and CTalvex's members, under the names MSVC gives C++ declarations,
 * so on Windows they are C++ only and link from MSVC-built hosts.
 */
#if !defined(_WIN32)
TALVEX_API int fnTalvex(void);
extern TALVEX_API int nTalvex;
#endif

#ifdef __cplusplus
} /* extern "C" */

#if defined(_WIN32)
TALVEX_API int fnTalvex(void);
extern TALVEX_API int nTalvex;
#endif

/* An empty class; its members do nothing. */
class TALVEX_API CTalvex {
public:
    CTalvex();
    CTalvex(const CTalvex&) = default;
    CTalvex(CTalvex&&) noexcept = default;
    CTalvex& operator=(const CTalvex&);
    CTalvex& operator=(CTalvex&&) noexcept;
    ~CTalvex() = default;
};
#endif

/* Layout checks that compile as C99 and C++: a negative array size fails the build. */
typedef char TalvexStatRecordIsFourBytes[sizeof(StatRecord) == 4 ? 1 : -1];
typedef char TalvexStatRecordValue8AtOffsetTwo[offsetof(StatRecord, Value8) == 2 ? 1 : -1];

/* ==== Extensions ========================================================
 *
 * Beside the controller interface above: a host that never calls these sees
 * no difference in any other function.
 */

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this header; GetLibraryVersion tells which library was
 * loaded, so a host can compare the two. */
#define TALVEX_VERSION_MAJOR 1
#define TALVEX_VERSION_MINOR 0
#define TALVEX_VERSION_PATCH 0
#define TALVEX_VERSION_NUMBER \
    (TALVEX_VERSION_MAJOR * 10000 + TALVEX_VERSION_MINOR * 100 + TALVEX_VERSION_PATCH)

/* Returns the loaded library's version as major * 10000 + minor * 100 + patch. */
TALVEX_API int GetLibraryVersion(void);

/* Why the last failed call on this thread failed. Returns the system's error
 * number behind it (0 when there was none, or no call failed) and, unless
 * Text is NULL or TextSize is below 1, writes a one-sentence English
 * description to Text, NUL-terminated and cut to TextSize - 1 characters
 * (an empty text when no call failed). Every other function but the
 * boilerplate (fnTalvex, CTalvex) clears it as it starts; each thread has
 * its own. */
TALVEX_API int GetLastErrorDetail(char* Text, int TextSize);

/* Events passed to a trace function. */
enum {
    TALVEX_TRACE_SENT = 1,     /* Bytes were written to the link */
    TALVEX_TRACE_RECEIVED = 2, /* Bytes were read from the link */
    TALVEX_TRACE_NOTE = 3      /* Bytes hold a line of English text, without a NUL */
};

/* Called on the thread of the call that moves the bytes, inside that call;
 * Bytes is valid only during it. PortHandle is the link's slot; for an open
 * call, the slot being opened. */
typedef void TalvexTraceFunction(
    void* Context, int PortHandle, int Event, const unsigned char* Bytes, int Length);

/* Passes every frame sent, every chunk of bytes received as it arrives, on
 * every link, and one note per failed call (the sentence GetLastErrorDetail
 * gives) to Function with Context; NULL (the default) turns tracing off.
 * Call it while no other call runs, as with the open and close calls.
 * Returns 0. */
TALVEX_API int SetTraceFunction(TalvexTraceFunction* Function, void* Context);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* TALVEX_H */
