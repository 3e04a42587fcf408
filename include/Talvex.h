/**
 * @file Talvex.h
 * @brief Talvex: host-side driver for RFID security portal controllers.
 *
 * A host opens a link to a controller over a serial port or TCP, gets a
 * PortHandle, and calls the command exports with it. Each command export
 * sends one command frame and reads one reply frame, checked by its CRC.
 *
 * @section contract The common contract
 *
 * - Every function returns one of the result codes below. An out-parameter
 *   is written only when the call returns @ref RESULT_OK, except where the
 *   export's comment says otherwise: the open calls always write the handle
 *   (-1 on failure), and the message and work style calls write some outputs
 *   whatever the controller's status.
 * - Results 1 to 15 are the controller's status code, the low nibble of the
 *   reply's status byte, passed on unchanged; the library gives them no
 *   meaning. With them, an export writes only the address or nothing, as its
 *   comment says. @ref ERR_CRC, @ref ERR_COMM and @ref ERR_INVALID_HANDLE
 *   write nothing (the open calls' handle excepted).
 * - `ControllerAddr` is in/out: the byte it points to is sent as frame byte
 *   1, and a successful call overwrites it with reply byte 1, the address of
 *   the controller that answered, which may differ from the one sent.
 *   `StatusFlags` receives the high nibble of the reply's status byte, 0 to
 *   15.
 * - Value arguments of type int travel as their low 8 bits; higher bits are
 *   dropped without an error. 16-bit numbers passed by pointer travel low
 *   byte first; byte arrays travel element 0 first. The library checks none
 *   of the values and gives them no meaning.
 * - Buffers are owned by the caller and must hold the sizes given by the
 *   `TALVEX_*_SIZE` constants; the library is never told their size. Each
 *   byte pointer without a size points to one byte.
 * - A NULL pointer argument returns @ref ERR_INVALID_ARGUMENT; nothing is
 *   sent or written (the extensions, whose comments say where NULL is
 *   allowed, excepted). An input buffer of no bytes (`SetDocAndNum` with
 *   N 0, `SetReadParameter` with n 0) is no exception. The handle is
 *   checked first, so a bad handle gives @ref ERR_INVALID_HANDLE even with
 *   a NULL pointer. The open calls given a NULL `ControllerAddr` or `Port`
 *   pointer return @ref ERR_INVALID_ARGUMENT and write -1 to a non-NULL
 *   `PortHandle`; a NULL `PortHandle` returns @ref ERR_INVALID_ARGUMENT and
 *   opens nothing. A NULL or empty address text or device name stays
 *   @ref ERR_COMM with -1.
 * - Nothing is retried: every command export makes exactly one exchange.
 * - Calls are synchronous and block the calling thread. Open and close may
 *   run at any time; never two calls on one handle. The open and close calls
 *   and SetTraceFunction may run beside calls on other handles, which
 *   neither wait for them nor see a half-made link. A link is never freed
 *   while a call uses it: an open that replaces it, or a close, waits for
 *   that call to end (docs/threads.md).
 *
 * Frames are shown as hex bytes in wire order: `Len Adr Cmd data CRC`, where
 * `Adr` is the byte at `ControllerAddr`, `S` the reply's status byte and
 * `CRC` two bytes, the CRC-16/MCRF4XX of the bytes before them, low byte
 * first.
 *
 * @section timing Time limits
 *
 * Serial links run at 38400 baud, 8 data bits, even parity, one stop bit.
 * Before each write the device's queues are emptied; a write of n bytes
 * gives up after 20 + 20 * n ms. On TCP each send waits at most 1 s for the
 * socket, with at most two attempts.
 *
 * - Standard reply: the call gives up with @ref ERR_COMM when nothing has
 *   arrived for 1 s or the reply is not complete within 2 s. The limits are
 *   checked between reads (a serial read lasts up to 310 ms, a TCP read
 *   waits up to 1 s), so a call can last up to about 2.3 s on a serial link
 *   and 3 s on TCP.
 * - Fixed-length reply ('G' and 'M'): the call searches the incoming bytes
 *   for a frame of its length with status 0x00 and a good CRC, and gives up
 *   after 1 s without a byte or 3 s in all: up to about 3.3 s serial, 4 s
 *   TCP.
 * - A connection the controller closed, or a serial device that vanished,
 *   ends the wait at once with @ref ERR_COMM instead of at the limit: the
 *   result is the limit's, the time shorter (docs/timing.md).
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

/** Result codes. 1 to 15 are the controller's own status codes, passed on unchanged. */
enum {
    RESULT_OK = 0,           /**< The call did what it was asked. */
    ERR_COMM = 48,           /**< Send, receive or open failed or timed out; wrong link kind. */
    ERR_CRC = 49,            /**< The reply arrived whole but its CRC was wrong. */
    ERR_INVALID_HANDLE = 55, /**< PortHandle outside 1..255, empty slot, or no usable medium. */
    ERR_NO_DATA = 238,       /**< GetActiveData found nothing, or the link is closed. */
    /** An argument the frame cannot carry, or a NULL pointer; nothing was sent. */
    ERR_INVALID_ARGUMENT = 255
};

/** Buffer sizes that callers must provide. */
enum {
    TALVEX_CLOCK_DATA_SIZE = 250,   /**< GetClock's ClockBuffer: a reply's whole data field. */
    TALVEX_CHANNEL_DATA_SIZE = 250, /**< GetChannelMessage's ChannelData. */
    TALVEX_EAS_DATA_SIZE = 250,     /**< GetEASMessage's EASData. */
    TALVEX_TAG_DATA_SIZE = 243,     /**< GetTagMessage's TagData. */
    TALVEX_TAG_HEAD_SIZE = 6,       /**< GetTagMessage's TagHead. */
    TALVEX_BIT_DATA_SIZE = 242,     /**< GetReadParameter's BitData. */
    TALVEX_ALARM_RULE_SIZE = 62,    /**< One alarm rule record. */
    TALVEX_ACTIVE_DATA_SERIAL_SIZE = 1000, /**< GetActiveData's buffer on a serial link. */
    TALVEX_ACTIVE_DATA_NET_SIZE = 5000,    /**< GetActiveData's buffer on a network link. */
    TALVEX_MAX_DOC_LEN = 181               /**< The longest document SetDocAndNum sends. */
};

/** One statistics record: a 16-bit and an 8-bit counter, 4 bytes. */
typedef struct StatRecord {
    unsigned short Value16; /**< Two reply bytes, low byte first. */
    unsigned char Value8;   /**< The reply byte after them. */
} StatRecord;

/* ---- Open and close ---------------------------------------------------- */

/**
 * @brief Opens COM port Port and probes it with the identity command.
 *
 * The device is COM `Port`: `/dev/ttyS(Port-1)` on Linux, `\\.\COMn` on
 * Windows (every number, above 9 too). It is held exclusively while open.
 *
 * @param[in] Port COM port number, 1 to 255.
 * @param[in,out] ControllerAddr 1 byte: the address sent in the probe; on
 *   success, the address that answered. Unchanged on failure.
 * @param[out] PortHandle 1 int, always written: the new handle (1 to 255) on
 *   success, -1 on failure.
 *
 * @par Request
 * The probe: `05 Adr 47 CRC`.
 * @par Reply
 * `08 Adr 00 I1 I2 I3 CRC`, found among other bytes; only status
 * 0x00 is accepted. The information bytes are not passed on.
 *
 * @retval RESULT_OK the link is open; both outputs written.
 * @retval ERR_COMM no such port, port in use, line settings refused, no
 *   valid answer to the probe, or all 255 handles in use; -1 written.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer (see @ref contract).
 *
 * @par Time limits
 * The fixed-length reply limits (@ref timing); a port that opens but
 * where no controller answers fails after a little over 1 s.
 */
TALVEX_API int OpenComPort(int Port, unsigned char* ControllerAddr, int* PortHandle);

/**
 * @brief Tries OpenComPort on COM 1 to 10 in turn and keeps the first that answers.
 *
 * @param[out] Port 1 int: the COM port number opened; written on success only.
 * @param[in,out] ControllerAddr 1 byte: as for OpenComPort.
 * @param[in] Reserved ignored.
 * @param[out] PortHandle 1 int, always written: the handle, or -1.
 *
 * @par Request and reply
 * Those of OpenComPort, once per port tried.
 *
 * @retval RESULT_OK a controller answered on COM *Port.
 * @retval ERR_COMM none of COM 1 to 10 answered; *Port and *ControllerAddr
 *   unchanged, -1 written.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer (see @ref contract).
 *
 * @par Time limits
 * Up to ten OpenComPort attempts.
 */
TALVEX_API int AutoOpenComPort(int* Port,
                               unsigned char* ControllerAddr,
                               int Reserved,
                               int* PortHandle);

/**
 * @brief Closes one serial link; its handle then names no link.
 *
 * @param[in] PortHandle the link.
 *
 * @retval RESULT_OK closed.
 * @retval ERR_COMM the slot is empty or holds a network link, which stays open.
 * @retval ERR_INVALID_HANDLE PortHandle outside 1 to 255.
 */
TALVEX_API int CloseSpecComPort(int PortHandle);

/**
 * @brief Closes every serial link; network links stay open.
 *
 * @retval RESULT_OK always.
 */
TALVEX_API int CloseComPort(void);

/**
 * @brief Connects to a controller over TCP and probes it with the identity command.
 *
 * An open link with exactly the same address text (compared character by
 * character; the port plays no part) is closed first, whatever the outcome:
 * its handle then names no link. Links that OpenNetEndpoint opened to that
 * text are closed too, on every port.
 *
 * @param[in] Port TCP port; its low 16 bits are used.
 * @param[in] IPAddr zero-terminated dotted IPv4 address, such as
 *   "192.168.1.50"; no name is looked up. The text is read as inet_addr
 *   reads it, so on Linux an address followed by a space and anything
 *   ("127.0.0.1 junk") connects to that address, while as a text it differs
 *   from "127.0.0.1" and replaces no link opened with that.
 * @param[in,out] ControllerAddr 1 byte: as for OpenComPort.
 * @param[out] PortHandle 1 int, always written: the handle, or -1.
 *
 * @par Request and reply
 * Those of OpenComPort.
 *
 * @retval RESULT_OK the link is open; both outputs written.
 * @retval ERR_COMM no connection within 1 s, an address text that is not a
 *   dotted IPv4 address, no valid answer to the probe, or all 255 handles in
 *   use; -1 written.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer (see @ref contract).
 *
 * @par Time limits
 * At most 1 s for the connect, then the fixed-length reply limits
 * (@ref timing).
 */
TALVEX_API int OpenNetPort(int Port,
                           const char* IPAddr,
                           unsigned char* ControllerAddr,
                           int* PortHandle);

/**
 * @brief Closes one network link; its handle then names no link.
 *
 * @param[in] PortHandle the link.
 *
 * @retval RESULT_OK closed.
 * @retval ERR_COMM the slot is empty or holds a serial link, which stays open.
 * @retval ERR_INVALID_HANDLE PortHandle outside 1 to 255.
 */
TALVEX_API int CloseNetPort(int PortHandle);

/**
 * @brief As OpenComPort, for a serial device named by its path.
 *
 * @param[in] Device zero-terminated name: a path ("/dev/ttyUSB0",
 *   "/dev/serial/by-id/...") or, on Windows, "COM12" or "\\.\COM12".
 * @param[in,out] ControllerAddr 1 byte: as for OpenComPort.
 * @param[out] PortHandle 1 int, always written: the handle, or -1.
 *
 * @par Request and reply
 * Those of OpenComPort.
 *
 * @retval RESULT_OK the link is open; both outputs written.
 * @retval ERR_COMM as for OpenComPort, or a NULL or empty name; -1 written.
 * @retval ERR_INVALID_ARGUMENT a NULL ControllerAddr or PortHandle (see
 *   @ref contract).
 *
 * @par Time limits
 * As for OpenComPort.
 */
TALVEX_API int OpenComPortByName(const char* Device,
                                 unsigned char* ControllerAddr,
                                 int* PortHandle);

/* ---- Administration ---------------------------------------------------- */

/**
 * @brief Reads the controller's three information bytes ('G').
 *
 * @param[in,out] ControllerAddr 1 byte: sent; on success the address that answered.
 * @param[out] InfoByte1 1 byte: reply byte 3.
 * @param[out] InfoByte2 1 byte: reply byte 4.
 * @param[out] InfoByte3 1 byte: reply byte 5.
 * @param[out] StatusFlags 1 byte: always 0 on success.
 * @param[in] PortHandle the link.
 *
 * @par Request
 * `05 Adr 47 CRC`.
 * @par Reply
 * `08 Adr 00 I1 I2 I3 CRC`, found among other bytes; a frame with
 * any other status byte, flags included, is skipped like noise.
 *
 * @retval RESULT_OK all outputs written.
 * @retval ERR_COMM no such frame within the limits; nothing written. A
 *   controller status is never returned.
 * @retval ERR_INVALID_HANDLE no link; nothing sent.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer; nothing sent.
 *
 * @par Time limits
 * The fixed-length reply limits (@ref timing).
 */
TALVEX_API int GetControllerInfo(unsigned char* ControllerAddr,
                                 unsigned char* InfoByte1,
                                 unsigned char* InfoByte2,
                                 unsigned char* InfoByte3,
                                 unsigned char* StatusFlags,
                                 int PortHandle);

/**
 * @brief Sends the two bytes of an address setting ('K').
 *
 * @param[in,out] ControllerAddr 1 byte: sent; on success the address that
 *   answered, which is where a changed address shows.
 * @param[in] AddrParam1 low 8 bits sent as request byte 3.
 * @param[in] AddrParam2 low 8 bits sent as request byte 4.
 * @param[out] StatusFlags 1 byte: the reply's flags, on success.
 * @param[in] PortHandle the link.
 *
 * @par Request
 * `07 Adr 4B P1 P2 CRC`.
 * @par Reply
 * `Len Adr S ... CRC`; no data byte is read.
 *
 * @retval RESULT_OK address and flags written.
 * @retval 1-15 the controller's status code; nothing written.
 * @retval ERR_COMM no complete reply within the limits; nothing written.
 * @retval ERR_CRC bad CRC; nothing written.
 * @retval ERR_INVALID_HANDLE no link; nothing sent.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer; nothing sent.
 *
 * @par Time limits
 * The standard reply limits (@ref timing).
 */
TALVEX_API int SetControllerAddr(unsigned char* ControllerAddr,
                                 int AddrParam1,
                                 int AddrParam2,
                                 unsigned char* StatusFlags,
                                 int PortHandle);

/**
 * @brief Sends an operating mode and reads back the mode the controller reports ('M').
 *
 * @param[in,out] ControllerAddr 1 byte: sent; on success the address that answered.
 * @param[in,out] Mode 1 byte: sent as request byte 3; on success reply byte 3.
 * @param[out] StatusFlags 1 byte: always 0 on success.
 * @param[in] PortHandle the link.
 *
 * @par Request
 * `06 Adr 4D Mode CRC`.
 * @par Reply
 * `06 Adr 00 Mode CRC`, found among other bytes; a frame with any
 * other status byte is skipped like noise.
 *
 * @retval RESULT_OK all outputs written.
 * @retval ERR_COMM no such frame within the limits; nothing written, *Mode
 *   keeps what the caller put there. A controller status is never returned.
 * @retval ERR_INVALID_HANDLE no link; nothing sent.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer; nothing sent.
 *
 * @par Time limits
 * The fixed-length reply limits (@ref timing).
 */
TALVEX_API int ModeSwitch(unsigned char* ControllerAddr,
                          unsigned char* Mode,
                          unsigned char* StatusFlags,
                          int PortHandle);

/**
 * @brief Sends an infrared direction setting and reads back the controller's ('N').
 *
 * @param[in,out] ControllerAddr 1 byte: sent; on success the address that answered.
 * @param[in,out] IRDirection 1 byte: sent as request byte 3; on success reply byte 3.
 * @param[out] StatusFlags 1 byte: the reply's flags, on success.
 * @param[in] PortHandle the link.
 *
 * @par Request
 * `06 Adr 4E Dir CRC`.
 * @par Reply
 * `06 Adr S Dir CRC`; the length is not checked, and a byte beyond a
 * short reply reads as its CRC, then 0.
 *
 * @retval RESULT_OK all outputs written.
 * @retval 1-15 the controller's status code; nothing written.
 * @retval ERR_COMM no complete reply within the limits; nothing written.
 * @retval ERR_CRC bad CRC; nothing written.
 * @retval ERR_INVALID_HANDLE no link; nothing sent.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer; nothing sent.
 *
 * @par Time limits
 * The standard reply limits (@ref timing).
 */
TALVEX_API int IRDirectionSetting(unsigned char* ControllerAddr,
                                  unsigned char* IRDirection,
                                  unsigned char* StatusFlags,
                                  int PortHandle);

/**
 * @brief Reads whether the reader is connected to the controller ('Z').
 *
 * @param[in,out] ControllerAddr 1 byte: sent; on success the address that answered.
 * @param[out] ReaderConnection 1 byte: 1 when bit 7 of reply byte 3 is set, else 0.
 * @param[out] StatusFlags 1 byte: the reply's flags, on success.
 * @param[in] PortHandle the link.
 *
 * @par Request
 * `05 Adr 5A CRC`.
 * @par Reply
 * `06 Adr S B3 CRC`; bits 0 to 6 of B3 are ignored.
 *
 * @retval RESULT_OK all outputs written.
 * @retval 1-15 the controller's status code; nothing written.
 * @retval ERR_COMM no complete reply within the limits; nothing written.
 * @retval ERR_CRC bad CRC; nothing written.
 * @retval ERR_INVALID_HANDLE no link; nothing sent.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer; nothing sent.
 *
 * @par Time limits
 * The standard reply limits (@ref timing).
 */
TALVEX_API int GetControllerReaderConnectionStatus(unsigned char* ControllerAddr,
                                                   unsigned char* ReaderConnection,
                                                   unsigned char* StatusFlags,
                                                   int PortHandle);

/**
 * @brief Sets the controller's clock ('@').
 *
 * @param[in,out] ControllerAddr 1 byte: sent; on success the address that answered.
 * @param[in] ClockBytes 6 bytes, sent unchanged as request bytes 3 to 8.
 *   Six zero bytes make the request that GetClock sends.
 * @param[out] StatusFlags 1 byte: the reply's flags, on success.
 * @param[in] PortHandle the link.
 *
 * @par Request
 * `0B Adr 40 C0 C1 C2 C3 C4 C5 CRC`.
 * @par Reply
 * `Len Adr S ... CRC`; no data byte is read.
 *
 * @retval RESULT_OK address and flags written.
 * @retval 1-15 the controller's status code (for instance for a clock it
 *   cannot take); nothing written.
 * @retval ERR_COMM no complete reply within the limits; nothing written.
 * @retval ERR_CRC bad CRC; nothing written.
 * @retval ERR_INVALID_HANDLE no link; nothing sent.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer; nothing sent.
 *
 * @par Time limits
 * The standard reply limits (@ref timing).
 */
TALVEX_API int SetClock(unsigned char* ControllerAddr,
                        unsigned char* ClockBytes,
                        unsigned char* StatusFlags,
                        int PortHandle);

/**
 * @brief Reads the controller's clock ('@' with six zero bytes).
 *
 * @param[in,out] ControllerAddr 1 byte: sent; on success the address that answered.
 * @param[out] ClockBuffer TALVEX_CLOCK_DATA_SIZE bytes: the reply's whole
 *   data field, Len - 5 bytes, unchanged; a controller sends 6. The number
 *   copied is not reported; a reply without data copies nothing.
 * @param[out] StatusFlags 1 byte: the reply's flags, on success.
 * @param[in] PortHandle the link.
 *
 * @par Request
 * `0B Adr 40 00 00 00 00 00 00 CRC`.
 * @par Reply
 * `Len Adr S data CRC`, usually `0B Adr S C0 C1 C2 C3 C4 C5 CRC`.
 *
 * @retval RESULT_OK all outputs written.
 * @retval 1-15 the controller's status code; nothing written.
 * @retval ERR_COMM no complete reply within the limits; nothing written.
 * @retval ERR_CRC bad CRC; nothing written.
 * @retval ERR_INVALID_HANDLE no link; nothing sent.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer; nothing sent.
 *
 * @par Time limits
 * The standard reply limits (@ref timing).
 */
TALVEX_API int GetClock(unsigned char* ControllerAddr,
                        unsigned char* ClockBuffer,
                        unsigned char* StatusFlags,
                        int PortHandle);

/**
 * @brief Clears the controller's buffer ('D').
 *
 * @param[in,out] ControllerAddr 1 byte: sent; on success the address that answered.
 * @param[out] StatusFlags 1 byte: the reply's flags, on success.
 * @param[in] PortHandle the link.
 *
 * @par Request
 * `05 Adr 44 CRC`.
 * @par Reply
 * `Len Adr S ... CRC`; no data byte is read.
 *
 * @retval RESULT_OK address and flags written.
 * @retval 1-15 the controller's status code; nothing written.
 * @retval ERR_COMM no complete reply within the limits; nothing written.
 * @retval ERR_CRC bad CRC; nothing written.
 * @retval ERR_INVALID_HANDLE no link; nothing sent.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer; nothing sent.
 *
 * @par Time limits
 * The standard reply limits (@ref timing).
 */
TALVEX_API int ClearControllerBuffer(unsigned char* ControllerAddr,
                                     unsigned char* StatusFlags,
                                     int PortHandle);

/**
 * @brief Sends the seven configuration bytes ('F').
 *
 * @param[in,out] ControllerAddr 1 byte: sent; on success the address that answered.
 * @param[in] Config1 low 8 bits sent as request byte 3.
 * @param[in] Config2 low 8 bits sent as request byte 4.
 * @param[in] Config3 low 8 bits sent as request byte 5.
 * @param[in] Config4 low 8 bits sent as request byte 6.
 * @param[in] Config5 low 8 bits sent as request byte 7.
 * @param[in] Config6 low 8 bits sent as request byte 8.
 * @param[in] Config7 low 8 bits sent as request byte 9.
 * @param[out] StatusFlags 1 byte: the reply's flags, on success.
 * @param[in] PortHandle the link.
 *
 * @par Request
 * `0C Adr 46 C1 C2 C3 C4 C5 C6 C7 CRC`.
 * @par Reply
 * `Len Adr S ... CRC`; no data byte is read.
 *
 * @retval RESULT_OK address and flags written.
 * @retval 1-15 the controller's status code; nothing written.
 * @retval ERR_COMM no complete reply within the limits; nothing written.
 * @retval ERR_CRC bad CRC; nothing written.
 * @retval ERR_INVALID_HANDLE no link; nothing sent.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer; nothing sent.
 *
 * @par Time limits
 * The standard reply limits (@ref timing).
 */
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

/**
 * @brief Reads the seven configuration bytes ('R').
 *
 * @param[in,out] ControllerAddr 1 byte: sent; on success the address that answered.
 * @param[out] Config1 1 byte: reply byte 3.
 * @param[out] Config2 1 byte: reply byte 4.
 * @param[out] Config3 1 byte: reply byte 5.
 * @param[out] Config4 1 byte: reply byte 6.
 * @param[out] Config5 1 byte: reply byte 7.
 * @param[out] Config6 1 byte: reply byte 8.
 * @param[out] Config7 1 byte: reply byte 9.
 * @param[out] StatusFlags 1 byte: the reply's flags, on success.
 * @param[in] PortHandle the link.
 *
 * @par Request
 * `05 Adr 52 CRC`.
 * @par Reply
 * `0C Adr S C1 C2 C3 C4 C5 C6 C7 CRC`; the length is not checked,
 * and a byte beyond a short reply reads as its CRC, then 0.
 *
 * @retval RESULT_OK all outputs written.
 * @retval 1-15 the controller's status code; nothing written.
 * @retval ERR_COMM no complete reply within the limits; nothing written.
 * @retval ERR_CRC bad CRC; nothing written.
 * @retval ERR_INVALID_HANDLE no link; nothing sent.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer; nothing sent.
 *
 * @par Time limits
 * The standard reply limits (@ref timing).
 */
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

/**
 * @brief Fetches the oldest channel message ('C'), with the controller's status.
 *
 * Every reply with a good CRC is delivered, whatever its status. An empty
 * queue is answered with status 0x11 and no data: result 0, *StatusCode 1,
 * *StatusFlags 1, *ChannelDataLen 0.
 *
 * @param[in,out] ControllerAddr 1 byte: sent; the address that answered
 *   whenever the result is 0.
 * @param[out] ChannelData TALVEX_CHANNEL_DATA_SIZE bytes: the reply's data,
 *   Len - 5 bytes; untouched when there is none.
 * @param[out] ChannelDataLen 1 byte: the number of bytes copied, Len - 5.
 * @param[out] StatusCode 1 byte: the low nibble of the status byte, 0 to 15.
 * @param[out] StatusFlags 1 byte: the high nibble of the status byte, 0 to 15.
 * @param[in] PortHandle the link.
 *
 * @par Request
 * `05 Adr 43 CRC`, the same as GetTagMessage's.
 * @par Reply
 * `Len Adr S data CRC`.
 *
 * @retval RESULT_OK a reply arrived; all outputs written. The controller's
 *   status is in *StatusCode, never in the result.
 * @retval ERR_COMM no complete reply within the limits; nothing written.
 * @retval ERR_CRC bad CRC; nothing written.
 * @retval ERR_INVALID_HANDLE no link; nothing sent.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer; nothing sent.
 *
 * @par Time limits
 * The standard reply limits (@ref timing).
 */
TALVEX_API int GetChannelMessage(unsigned char* ControllerAddr,
                                 unsigned char* ChannelData,
                                 unsigned char* ChannelDataLen,
                                 unsigned char* StatusCode,
                                 unsigned char* StatusFlags,
                                 int PortHandle);

/**
 * @brief Fetches the oldest message as a tag message ('C').
 *
 * Every reply with a good CRC is delivered. With status code 0 the head, the
 * flag and the tag data are written; with any other status code only
 * *StatusFlags is, and the code itself is not reported. An empty queue is
 * answered with status 0x11: result 0, *StatusFlags 1, nothing else written.
 *
 * @param[in] ControllerAddr 1 byte: sent; never written.
 * @param[out] TagHead TALVEX_TAG_HEAD_SIZE (6) bytes: reply bytes 3 to 8.
 * @param[out] TagDataFlag 1 byte: reply byte 9; not 0 when tag data follow.
 * @param[out] TagData TALVEX_TAG_DATA_SIZE bytes: reply bytes 10 to Len - 3,
 *   Len - 12 bytes, when the flag is not 0; untouched otherwise.
 * @param[out] TagDataLen 1 byte: Len - 12 when the flag is not 0, else 0.
 * @param[out] StatusFlags 1 byte: the high nibble of the status byte.
 * @param[in] PortHandle the link.
 *
 * @par Request
 * `05 Adr 43 CRC`, the same as GetChannelMessage's.
 * @par Reply
 * `Len Adr S H0 H1 H2 H3 H4 H5 Flag data CRC`; the length is not
 * checked, and a byte beyond a short reply reads as its CRC, then 0.
 *
 * @retval RESULT_OK a reply arrived; outputs written as above.
 * @retval ERR_COMM no complete reply within the limits; nothing written.
 * @retval ERR_CRC bad CRC; nothing written.
 * @retval ERR_INVALID_HANDLE no link; nothing sent.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer; nothing sent.
 *
 * @par Time limits
 * The standard reply limits (@ref timing).
 */
TALVEX_API int GetTagMessage(unsigned char* ControllerAddr,
                             unsigned char* TagHead,
                             unsigned char* TagDataFlag,
                             unsigned char* TagData,
                             unsigned char* TagDataLen,
                             unsigned char* StatusFlags,
                             int PortHandle);

/**
 * @brief Acknowledges the message fetched last ('A'); reads no reply.
 *
 * Bytes the controller may send in answer stay on the link: a serial link
 * discards them before its next write, while on TCP they would begin the
 * next reply.
 *
 * @param[in] ControllerAddr 1 byte: sent; never written.
 * @param[in] PortHandle the link.
 *
 * @par Request
 * `05 Adr 41 CRC`.
 * @par Reply
 * None is read.
 *
 * @retval RESULT_OK the frame was written.
 * @retval ERR_COMM the write or send failed.
 * @retval ERR_INVALID_HANDLE no link; nothing sent.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer; nothing sent.
 *
 * @par Time limits
 * The write alone (@ref timing).
 */
TALVEX_API int Acknowledge(unsigned char* ControllerAddr, int PortHandle);

/**
 * @brief Fetches the oldest EAS message ('L'), with the controller's status.
 *
 * Every reply with a good CRC is delivered, as by GetChannelMessage. An empty
 * queue is answered with status 0x11 and no data: result 0, *StatusCode 1,
 * *StatusFlags 1, *EASDataLen 0.
 *
 * @param[in,out] ControllerAddr 1 byte: sent; the address that answered
 *   whenever the result is 0.
 * @param[out] EASData TALVEX_EAS_DATA_SIZE bytes: the reply's data, Len - 5
 *   bytes; untouched when there is none.
 * @param[out] EASDataLen 1 byte: the number of bytes copied, Len - 5.
 * @param[out] StatusCode 1 byte: the low nibble of the status byte, 0 to 15.
 * @param[out] StatusFlags 1 byte: the high nibble of the status byte, 0 to 15.
 * @param[in] PortHandle the link.
 *
 * @par Request
 * `05 Adr 4C CRC`.
 * @par Reply
 * `Len Adr S data CRC`.
 *
 * @retval RESULT_OK a reply arrived; all outputs written. The controller's
 *   status is in *StatusCode, never in the result.
 * @retval ERR_COMM no complete reply within the limits; nothing written.
 * @retval ERR_CRC bad CRC; nothing written.
 * @retval ERR_INVALID_HANDLE no link; nothing sent.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer; nothing sent.
 *
 * @par Time limits
 * The standard reply limits (@ref timing).
 */
TALVEX_API int GetEASMessage(unsigned char* ControllerAddr,
                             unsigned char* EASData,
                             unsigned char* EASDataLen,
                             unsigned char* StatusCode,
                             unsigned char* StatusFlags,
                             int PortHandle);

/**
 * @brief Reads the three statistics records ('t').
 *
 * @param[in,out] ControllerAddr 1 byte: sent; on success the address that answered.
 * @param[out] Stat1 1 record: reply bytes 3 and 4 (low byte first) and 5.
 * @param[out] Stat2 1 record: reply bytes 6 and 7 and 8.
 * @param[out] Stat3 1 record: reply bytes 9 and 10 and 11.
 * @param[out] StatusFlags 1 byte: the reply's flags, on success.
 * @param[in] PortHandle the link.
 *
 * @par Request
 * `05 Adr 74 CRC`.
 * @par Reply
 * `0E Adr S a0 a1 a2 b0 b1 b2 c0 c1 c2 CRC`; the length is not
 * checked, and a byte beyond a short reply reads as its CRC, then 0.
 *
 * @retval RESULT_OK all outputs written.
 * @retval 1-15 the controller's status code; nothing written.
 * @retval ERR_COMM no complete reply within the limits; nothing written.
 * @retval ERR_CRC bad CRC; nothing written.
 * @retval ERR_INVALID_HANDLE no link; nothing sent.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer; nothing sent.
 *
 * @par Time limits
 * The standard reply limits (@ref timing).
 */
TALVEX_API int StatisticalMsg(unsigned char* ControllerAddr,
                              StatRecord* Stat1,
                              StatRecord* Stat2,
                              StatRecord* Stat3,
                              unsigned char* StatusFlags,
                              int PortHandle);

/**
 * @brief Clears the controller's statistics ('u').
 *
 * @param[in,out] ControllerAddr 1 byte: sent; on success the address that answered.
 * @param[out] StatusFlags 1 byte: the reply's flags, on success.
 * @param[in] PortHandle the link.
 *
 * @par Request
 * `05 Adr 75 CRC`.
 * @par Reply
 * `Len Adr S ... CRC`; no data byte is read.
 *
 * @retval RESULT_OK address and flags written.
 * @retval 1-15 the controller's status code; nothing written.
 * @retval ERR_COMM no complete reply within the limits; nothing written.
 * @retval ERR_CRC bad CRC; nothing written.
 * @retval ERR_INVALID_HANDLE no link; nothing sent.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer; nothing sent.
 *
 * @par Time limits
 * The standard reply limits (@ref timing).
 */
TALVEX_API int ClearStatisticalMsg(unsigned char* ControllerAddr,
                                   unsigned char* StatusFlags,
                                   int PortHandle);

/**
 * @brief Hands over the raw bytes the controller sent on its own; sends nothing.
 *
 * No frame is looked for and no CRC checked. Serial link: what is waiting
 * now, at most 1000 bytes, then the device's queues are emptied, so bytes
 * beyond the 1000 and bytes arriving during the call are lost. Network link:
 * what is waiting or arrives within 1 s, at most 5000 bytes; the rest stays
 * for the next call.
 *
 * @param[out] ActiveData TALVEX_ACTIVE_DATA_SERIAL_SIZE bytes on a serial
 *   link, TALVEX_ACTIVE_DATA_NET_SIZE on a network link: the bytes, in the
 *   order received.
 * @param[out] ActiveDataLen 1 int: the number of bytes written. Serial:
 *   written with RESULT_OK and with ERR_NO_DATA (0). Network: written with
 *   RESULT_OK only.
 * @param[in] PortHandle the link.
 *
 * @retval RESULT_OK at least one byte copied.
 * @retval ERR_NO_DATA serial: nothing was waiting. Network: the controller
 *   closed the connection (or the read failed); close and reopen the link.
 * @retval ERR_COMM network only: nothing arrived within 1 s; nothing written.
 * @retval ERR_INVALID_HANDLE no link; nothing read.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer; nothing read.
 *
 * @par Time limits
 * A serial call never waits; a network call waits up to 1 s.
 */
TALVEX_API int GetActiveData(unsigned char* ActiveData, int* ActiveDataLen, int PortHandle);

/* ---- Reader, alarm and output settings --------------------------------- */

/**
 * @brief Sends the read parameters ('q').
 *
 * @param[in,out] ControllerAddr 1 byte: sent; on success the address that answered.
 * @param[in] ReadParam1 low 8 bits sent as request byte 3.
 * @param[in] ReadParam2 low 8 bits sent as request byte 4.
 * @param[in] ReadParam3 low 8 bits sent as request byte 5.
 * @param[in] ReadParam4 low 8 bits sent as request byte 6.
 * @param[in] ReadParam5 low 8 bits sent as request byte 7.
 * @param[in] ReadParamPair 2 bytes, sent as request bytes 8 and 9 as they lie.
 * @param[in] BitLen the bit string's length in bits; its low 8 bits are sent
 *   as request byte 10 and give n = ceil((BitLen & 0xFF) / 8), 0 to 32.
 * @param[in] BitData n bytes, sent from request byte 11 on; not read when n is 0,
 *   but never NULL.
 * @param[out] StatusFlags 1 byte: the reply's flags, on success.
 * @param[in] PortHandle the link.
 *
 * @par Request
 * `Len Adr 71 P1 P2 P3 P4 P5 Q0 Q1 BitLen bits CRC`, Len = 13 + n.
 * @par Reply
 * `Len Adr S ... CRC`; no data byte is read.
 *
 * @retval RESULT_OK address and flags written.
 * @retval 1-15 the controller's status code; nothing written.
 * @retval ERR_COMM no complete reply within the limits; nothing written.
 * @retval ERR_CRC bad CRC; nothing written.
 * @retval ERR_INVALID_HANDLE no link; nothing sent.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer; nothing sent.
 *
 * @par Time limits
 * The standard reply limits (@ref timing).
 */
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

/**
 * @brief Reads the read parameters ('i').
 *
 * @param[in,out] ControllerAddr 1 byte: sent; on success the address that answered.
 * @param[out] ReadParam1 1 byte: reply byte 3.
 * @param[out] ReadParam2 1 byte: reply byte 4.
 * @param[out] ReadParam3 1 byte: reply byte 5.
 * @param[out] ReadParam4 1 byte: reply byte 6.
 * @param[out] ReadParam5 1 byte: reply byte 7.
 * @param[out] ReadParamPair 2 bytes: reply bytes 8 and 9.
 * @param[out] BitLen 1 byte: reply byte 10.
 * @param[out] BitData TALVEX_BIT_DATA_SIZE bytes: reply bytes 11 to Len - 3,
 *   Len - 13 bytes, however many *BitLen says; untouched when there are none.
 * @param[out] StatusFlags 1 byte: the reply's flags, on success.
 * @param[in] PortHandle the link.
 *
 * @par Request
 * `05 Adr 69 CRC`.
 * @par Reply
 * `Len Adr S P1 P2 P3 P4 P5 Q0 Q1 BitLen bits CRC`; a byte beyond a
 * short reply reads as its CRC, then 0.
 *
 * @retval RESULT_OK all outputs written.
 * @retval 1-15 the controller's status code; nothing written.
 * @retval ERR_COMM no complete reply within the limits; nothing written.
 * @retval ERR_CRC bad CRC; nothing written.
 * @retval ERR_INVALID_HANDLE no link; nothing sent.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer; nothing sent.
 *
 * @par Time limits
 * The standard reply limits (@ref timing).
 */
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

/**
 * @brief Sends the four work parameters ('j').
 *
 * @param[in,out] ControllerAddr 1 byte: sent; on success the address that answered.
 * @param[in] WorkParam1 low 8 bits sent as request byte 3.
 * @param[in] WorkParam2 low 8 bits sent as request byte 4.
 * @param[in] WorkParam3 low 8 bits sent as request byte 5.
 * @param[in] WorkParam4 low 8 bits sent as request byte 6.
 * @param[out] StatusFlags 1 byte: the reply's flags, on success.
 * @param[in] PortHandle the link.
 *
 * @par Request
 * `09 Adr 6A W1 W2 W3 W4 CRC`.
 * @par Reply
 * `Len Adr S ... CRC`; no data byte is read.
 *
 * @retval RESULT_OK address and flags written.
 * @retval 1-15 the controller's status code; nothing written.
 * @retval ERR_COMM no complete reply within the limits; nothing written.
 * @retval ERR_CRC bad CRC; nothing written.
 * @retval ERR_INVALID_HANDLE no link; nothing sent.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer; nothing sent.
 *
 * @par Time limits
 * The standard reply limits (@ref timing).
 */
TALVEX_API int SetWorkParameter(unsigned char* ControllerAddr,
                                int WorkParam1,
                                int WorkParam2,
                                int WorkParam3,
                                int WorkParam4,
                                unsigned char* StatusFlags,
                                int PortHandle);

/**
 * @brief Reads the four work parameters ('k').
 *
 * @param[in,out] ControllerAddr 1 byte: sent; on success the address that answered.
 * @param[out] WorkParam1 1 byte: reply byte 3.
 * @param[out] WorkParam2 1 byte: reply byte 4.
 * @param[out] WorkParam3 1 byte: reply byte 5.
 * @param[out] WorkParam4 1 byte: reply byte 6.
 * @param[out] StatusFlags 1 byte: the reply's flags, on success.
 * @param[in] PortHandle the link.
 *
 * @par Request
 * `05 Adr 6B CRC`.
 * @par Reply
 * `09 Adr S W1 W2 W3 W4 CRC`; the length is not checked, and a byte
 * beyond a short reply reads as its CRC, then 0.
 *
 * @retval RESULT_OK all outputs written.
 * @retval 1-15 the controller's status code; nothing written.
 * @retval ERR_COMM no complete reply within the limits; nothing written.
 * @retval ERR_CRC bad CRC; nothing written.
 * @retval ERR_INVALID_HANDLE no link; nothing sent.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer; nothing sent.
 *
 * @par Time limits
 * The standard reply limits (@ref timing).
 */
TALVEX_API int GetWorkParameter(unsigned char* ControllerAddr,
                                unsigned char* WorkParam1,
                                unsigned char* WorkParam2,
                                unsigned char* WorkParam3,
                                unsigned char* WorkParam4,
                                unsigned char* StatusFlags,
                                int PortHandle);

/**
 * @brief Sends the two-byte EAS work style ('s').
 *
 * @param[in,out] ControllerAddr 1 byte: sent; the address that answered
 *   whenever the CRC is good, whatever the status.
 * @param[in] EASWorkStyle 2 bytes, sent as request bytes 3 and 4 as they lie.
 * @param[out] StatusFlags 1 byte: set to 0 on success; the reply's flags are
 *   not passed on.
 * @param[in] PortHandle the link.
 *
 * @par Request
 * `07 Adr 73 E0 E1 CRC`.
 * @par Reply
 * `Len Adr S ... CRC`; no data byte is read.
 *
 * @retval RESULT_OK address written, *StatusFlags 0.
 * @retval 1-15 the controller's status code; only the address written.
 * @retval ERR_COMM no complete reply within the limits; nothing written.
 * @retval ERR_CRC bad CRC; nothing written.
 * @retval ERR_INVALID_HANDLE no link; nothing sent.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer; nothing sent.
 *
 * @par Time limits
 * The standard reply limits (@ref timing).
 */
TALVEX_API int SetEASWorkStyle(unsigned char* ControllerAddr,
                               unsigned char* EASWorkStyle,
                               unsigned char* StatusFlags,
                               int PortHandle);

/**
 * @brief Reads the two-byte EAS work style ('g').
 *
 * @param[in,out] ControllerAddr 1 byte: sent; the address that answered
 *   whenever the CRC is good, whatever the status.
 * @param[out] EASWorkStyle 2 bytes: reply bytes 3 and 4, on success.
 * @param[out] StatusFlags 1 byte: set to 0 on success; the reply's flags are
 *   not passed on.
 * @param[in] PortHandle the link.
 *
 * @par Request
 * `05 Adr 67 CRC`.
 * @par Reply
 * `07 Adr S E0 E1 CRC`; a byte beyond a short reply reads as its CRC,
 * then 0.
 *
 * @retval RESULT_OK all outputs written, *StatusFlags 0.
 * @retval 1-15 the controller's status code; only the address written.
 * @retval ERR_COMM no complete reply within the limits; nothing written.
 * @retval ERR_CRC bad CRC; nothing written.
 * @retval ERR_INVALID_HANDLE no link; nothing sent.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer; nothing sent.
 *
 * @par Time limits
 * The standard reply limits (@ref timing).
 */
TALVEX_API int GetEASWorkStyle(unsigned char* ControllerAddr,
                               unsigned char* EASWorkStyle,
                               unsigned char* StatusFlags,
                               int PortHandle);

/**
 * @brief Sends the alarm rule parameter and the two alarm rule records ('f').
 *
 * @param[in,out] ControllerAddr 1 byte: sent; on success the address that answered.
 * @param[in] AlarmRuleParam low 8 bits sent as request byte 3.
 * @param[in] AlarmRule1 TALVEX_ALARM_RULE_SIZE (62) bytes, sent as request
 *   bytes 4 to 65.
 * @param[in] AlarmRule2 TALVEX_ALARM_RULE_SIZE (62) bytes, sent as request
 *   bytes 66 to 127.
 * @param[out] StatusFlags 1 byte: the reply's flags, on success.
 * @param[in] PortHandle the link.
 *
 * @par Request
 * Always 130 bytes: `82 Adr 66 P R1[62] R2[62] CRC`.
 * @par Reply
 * `Len Adr S ... CRC`; no data byte is read.
 *
 * @retval RESULT_OK address and flags written.
 * @retval 1-15 the controller's status code; nothing written.
 * @retval ERR_COMM no complete reply within the limits; nothing written.
 * @retval ERR_CRC bad CRC; nothing written.
 * @retval ERR_INVALID_HANDLE no link; nothing sent.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer; nothing sent.
 *
 * @par Time limits
 * The standard reply limits (@ref timing).
 */
TALVEX_API int SetEASAlarmRules(unsigned char* ControllerAddr,
                                int AlarmRuleParam,
                                unsigned char* AlarmRule1,
                                unsigned char* AlarmRule2,
                                unsigned char* StatusFlags,
                                int PortHandle);

/**
 * @brief Reads the alarm rule parameter and the two alarm rule records ('r').
 *
 * @param[in,out] ControllerAddr 1 byte: sent; on success the address that answered.
 * @param[out] AlarmRuleParam 1 byte: reply byte 3.
 * @param[out] AlarmRule1 TALVEX_ALARM_RULE_SIZE (62) bytes: reply bytes 4 to 65.
 * @param[out] AlarmRule2 TALVEX_ALARM_RULE_SIZE (62) bytes: reply bytes 66 to 127.
 * @param[out] StatusFlags 1 byte: the reply's flags, on success.
 * @param[in] PortHandle the link.
 *
 * @par Request
 * `05 Adr 72 CRC`.
 * @par Reply
 * 130 bytes: `82 Adr S P R1[62] R2[62] CRC`; the length is not
 * checked, and a byte beyond a short reply reads as its CRC, then 0.
 *
 * @retval RESULT_OK all outputs written.
 * @retval 1-15 the controller's status code; nothing written.
 * @retval ERR_COMM no complete reply within the limits; nothing written.
 * @retval ERR_CRC bad CRC; nothing written.
 * @retval ERR_INVALID_HANDLE no link; nothing sent.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer; nothing sent.
 *
 * @par Time limits
 * The standard reply limits (@ref timing).
 */
TALVEX_API int GetEASAlarmRules(unsigned char* ControllerAddr,
                                unsigned char* AlarmRuleParam,
                                unsigned char* AlarmRule1,
                                unsigned char* AlarmRule2,
                                unsigned char* StatusFlags,
                                int PortHandle);

/**
 * @brief Sends a document number and a document ('d').
 *
 * @param[in,out] ControllerAddr 1 byte: sent; on success the address that answered.
 * @param[in] DocNum 1 16-bit number, sent low byte first as request bytes 4 and 5.
 * @param[in] DocLen the document's length; its low 8 bits, N, 0 to
 *   TALVEX_MAX_DOC_LEN (181), are sent as request byte 6.
 * @param[in] DocData N bytes, sent unchanged from request byte 7 on; no
 *   terminator is looked for. Not read when N is 0, but never NULL.
 * @param[out] StatusFlags 1 byte: the reply's flags, on success.
 * @param[in] PortHandle the link.
 *
 * @par Request
 * `Len Adr 64 00 NumLo NumHi N doc CRC`, Len = N + 9, 9 to 190.
 * @par Reply
 * `Len Adr S ... CRC`; no data byte is read.
 *
 * @retval RESULT_OK address and flags written.
 * @retval 1-15 the controller's status code; nothing written.
 * @retval ERR_COMM no complete reply within the limits; nothing written.
 * @retval ERR_CRC bad CRC; nothing written.
 * @retval ERR_INVALID_HANDLE no link; nothing sent.
 * @retval ERR_INVALID_ARGUMENT N above TALVEX_MAX_DOC_LEN, or a NULL
 *   pointer; nothing sent.
 *
 * @par Time limits
 * The standard reply limits (@ref timing).
 */
TALVEX_API int SetDocAndNum(unsigned char* ControllerAddr,
                            unsigned short* DocNum,
                            int DocLen,
                            unsigned char* DocData,
                            unsigned char* StatusFlags,
                            int PortHandle);

/**
 * @brief Sends the read count ('n').
 *
 * @param[in,out] ControllerAddr 1 byte: sent; on success the address that answered.
 * @param[in] ReadedNum 1 16-bit number, sent low byte first as request bytes 4 and 5.
 * @param[out] StatusFlags 1 byte: the reply's flags, on success.
 * @param[in] PortHandle the link.
 *
 * @par Request
 * `08 Adr 6E 00 NumLo NumHi CRC`.
 * @par Reply
 * `Len Adr S ... CRC`; no data byte is read.
 *
 * @retval RESULT_OK address and flags written.
 * @retval 1-15 the controller's status code; nothing written.
 * @retval ERR_COMM no complete reply within the limits; nothing written.
 * @retval ERR_CRC bad CRC; nothing written.
 * @retval ERR_INVALID_HANDLE no link; nothing sent.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer; nothing sent.
 *
 * @par Time limits
 * The standard reply limits (@ref timing).
 */
TALVEX_API int SetReadedNum(unsigned char* ControllerAddr,
                            unsigned short* ReadedNum,
                            unsigned char* StatusFlags,
                            int PortHandle);

/**
 * @brief Sends one voice notification byte ('W').
 *
 * @param[in,out] ControllerAddr 1 byte: sent; on success the address that answered.
 * @param[in] VoiceNotify low 8 bits sent as request byte 4.
 * @param[out] StatusFlags 1 byte: the reply's flags, on success.
 * @param[in] PortHandle the link.
 *
 * @par Request
 * `07 Adr 57 00 V CRC`.
 * @par Reply
 * `Len Adr S ... CRC`; no data byte is read.
 *
 * @retval RESULT_OK address and flags written.
 * @retval 1-15 the controller's status code; nothing written.
 * @retval ERR_COMM no complete reply within the limits; nothing written.
 * @retval ERR_CRC bad CRC; nothing written.
 * @retval ERR_INVALID_HANDLE no link; nothing sent.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer; nothing sent.
 *
 * @par Time limits
 * The standard reply limits (@ref timing).
 */
TALVEX_API int SetVoiceNotify(unsigned char* ControllerAddr,
                              int VoiceNotify,
                              unsigned char* StatusFlags,
                              int PortHandle);

/**
 * @brief Sends one relay byte ('O').
 *
 * @param[in,out] ControllerAddr 1 byte: sent; on success the address that answered.
 * @param[in] RelayValue low 8 bits sent as request byte 3.
 * @param[out] StatusFlags 1 byte: the reply's flags, on success.
 * @param[in] PortHandle the link.
 *
 * @par Request
 * `06 Adr 4F V CRC`.
 * @par Reply
 * `Len Adr S ... CRC`; no data byte is read.
 *
 * @retval RESULT_OK address and flags written.
 * @retval 1-15 the controller's status code; nothing written.
 * @retval ERR_COMM no complete reply within the limits; nothing written.
 * @retval ERR_CRC bad CRC; nothing written.
 * @retval ERR_INVALID_HANDLE no link; nothing sent.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer; nothing sent.
 *
 * @par Time limits
 * The standard reply limits (@ref timing).
 */
TALVEX_API int SetRelay(unsigned char* ControllerAddr,
                        int RelayValue,
                        unsigned char* StatusFlags,
                        int PortHandle);

/**
 * @brief Sends six buzzer and LED control bytes ('B').
 *
 * @param[in,out] ControllerAddr 1 byte: sent; on success the address that answered.
 * @param[in] BuzzerLED1 low 8 bits sent as request byte 3.
 * @param[in] BuzzerLED2 low 8 bits sent as request byte 4.
 * @param[in] BuzzerLED3 low 8 bits sent as request byte 5.
 * @param[in] BuzzerLED4 low 8 bits sent as request byte 6.
 * @param[in] BuzzerLED5 low 8 bits sent as request byte 7.
 * @param[in] BuzzerLED6 low 8 bits sent as request byte 8.
 * @param[out] StatusFlags 1 byte: the reply's flags, on success.
 * @param[in] PortHandle the link.
 *
 * @par Request
 * `0B Adr 42 B1 B2 B3 B4 B5 B6 CRC`.
 * @par Reply
 * `Len Adr S ... CRC`; no data byte is read.
 *
 * @retval RESULT_OK address and flags written.
 * @retval 1-15 the controller's status code; nothing written.
 * @retval ERR_COMM no complete reply within the limits; nothing written.
 * @retval ERR_CRC bad CRC; nothing written.
 * @retval ERR_INVALID_HANDLE no link; nothing sent.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer; nothing sent.
 *
 * @par Time limits
 * The standard reply limits (@ref timing).
 */
TALVEX_API int BuzzerAndLEDControl(unsigned char* ControllerAddr,
                                   int BuzzerLED1,
                                   int BuzzerLED2,
                                   int BuzzerLED3,
                                   int BuzzerLED4,
                                   int BuzzerLED5,
                                   int BuzzerLED6,
                                   unsigned char* StatusFlags,
                                   int PortHandle);

/**
 * @brief Sets the inventory status ('r' with one byte).
 *
 * Sends the same frame as EnableInventoty with the same value.
 *
 * @param[in,out] ControllerAddr 1 byte: sent; on success the address that answered.
 * @param[in] InventoryStatus low 8 bits sent as request byte 3.
 * @param[out] StatusFlags 1 byte: the reply's flags, on success.
 * @param[in] PortHandle the link.
 *
 * @par Request
 * `06 Adr 72 V CRC`.
 * @par Reply
 * `Len Adr S ... CRC`; no data byte is read.
 *
 * @retval RESULT_OK address and flags written.
 * @retval 1-15 the controller's status code; nothing written.
 * @retval ERR_COMM no complete reply within the limits; nothing written.
 * @retval ERR_CRC bad CRC; nothing written.
 * @retval ERR_INVALID_HANDLE no link; nothing sent.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer; nothing sent.
 *
 * @par Time limits
 * The standard reply limits (@ref timing).
 */
TALVEX_API int SetInventoryStatus(unsigned char* ControllerAddr,
                                  int InventoryStatus,
                                  unsigned char* StatusFlags,
                                  int PortHandle);

/**
 * @brief Enables or disables the inventory ('r' with one byte).
 *
 * Sends the same frame as SetInventoryStatus with the same value.
 *
 * @param[in,out] ControllerAddr 1 byte: sent; on success the address that answered.
 * @param[in] InventoryEnable low 8 bits sent as request byte 3.
 * @param[out] StatusFlags 1 byte: the reply's flags, on success.
 * @param[in] PortHandle the link.
 *
 * @par Request
 * `06 Adr 72 V CRC`.
 * @par Reply
 * `Len Adr S ... CRC`; no data byte is read.
 *
 * @retval RESULT_OK address and flags written.
 * @retval 1-15 the controller's status code; nothing written.
 * @retval ERR_COMM no complete reply within the limits; nothing written.
 * @retval ERR_CRC bad CRC; nothing written.
 * @retval ERR_INVALID_HANDLE no link; nothing sent.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer; nothing sent.
 *
 * @par Time limits
 * The standard reply limits (@ref timing).
 */
TALVEX_API int EnableInventoty(unsigned char* ControllerAddr,
                               int InventoryEnable,
                               unsigned char* StatusFlags,
                               int PortHandle);

/* ---- Boilerplate ------------------------------------------------------- */

/*
 * fnTalvex returns 42; nTalvex is 0 and never changes. Talvex.dll exports
 * them, and CTalvex's members, under the names MSVC gives C++ declarations,
 * so on Windows they are C++ only and link from MSVC-built hosts. They play
 * no part in the protocol.
 */
#if !defined(_WIN32)
/** @brief Returns 42; no part of the protocol. @return 42. */
TALVEX_API int fnTalvex(void);
/** An int that is 0 and never changes; no part of the protocol. */
extern TALVEX_API int nTalvex;
#endif

#ifdef __cplusplus
} /* extern "C" */

#if defined(_WIN32)
/** @brief Returns 42; no part of the protocol. @return 42. */
TALVEX_API int fnTalvex(void);
/** An int that is 0 and never changes; no part of the protocol. */
extern TALVEX_API int nTalvex;
#endif

/* The class's defaulted and move members need C++11; a C++98/03 host sees
 * the C interface alone (the DLL still exports the members). */
#if __cplusplus >= 201103L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201103L)
/** An empty class; its members do nothing. */
class TALVEX_API CTalvex {
public:
    /** Does nothing. */
    CTalvex();
    /** Copies nothing. */
    CTalvex(const CTalvex&) = default;
    /** Moves nothing. */
    CTalvex(CTalvex&&) noexcept = default;
    /** Does nothing. @return *this. */
    CTalvex& operator=(const CTalvex&);
    /** Does nothing. @return *this. */
    CTalvex& operator=(CTalvex&&) noexcept;
    /** Does nothing. */
    ~CTalvex() = default;
};
#endif
#endif

/** Fails the build unless StatRecord is 4 bytes (a negative array size; C99 and C++). */
typedef char TalvexStatRecordIsFourBytes[sizeof(StatRecord) == 4 ? 1 : -1];
/** Fails the build unless StatRecord's Value8 lies at offset 2. */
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
/** The header's major version. */
#define TALVEX_VERSION_MAJOR 1
/** The header's minor version. */
#define TALVEX_VERSION_MINOR 0
/** The header's patch version. */
#define TALVEX_VERSION_PATCH 0
/** The header's version as major * 10000 + minor * 100 + patch, as GetLibraryVersion gives it. */
#define TALVEX_VERSION_NUMBER \
    (TALVEX_VERSION_MAJOR * 10000 + TALVEX_VERSION_MINOR * 100 + TALVEX_VERSION_PATCH)

/**
 * @brief Returns the loaded library's version; sends nothing.
 *
 * Compare it with TALVEX_VERSION_NUMBER to tell the library that was loaded
 * from the header the host was built with.
 *
 * @return major * 10000 + minor * 100 + patch, for instance 10000 for 1.0.0.
 */
TALVEX_API int GetLibraryVersion(void);

/**
 * @brief Tells why the last failed call on this thread failed; sends nothing.
 *
 * Every other function but the boilerplate (fnTalvex, CTalvex) and
 * GetResultText clears the record as it starts; each thread has its own.
 * A thread's record is made at its first failure, never on a call that
 * succeeds; when no memory is left for it, the text reads "the call failed;
 * no memory was left to say why" and the result is 0.
 *
 * @param[out] Text TextSize bytes, or NULL: unless Text is NULL or TextSize
 *   is below 1, a one-sentence English description, NUL-terminated and cut
 *   to TextSize - 1 characters (an empty text when no call failed).
 * @param[in] TextSize the size of Text in bytes.
 *
 * @return the system's error number behind the failure: 0 when there was
 *   none, or when no call failed.
 */
TALVEX_API int GetLastErrorDetail(char* Text, int TextSize);

/** Events passed to a trace function. */
enum {
    TALVEX_TRACE_SENT = 1,     /**< Bytes were written to the link. */
    TALVEX_TRACE_RECEIVED = 2, /**< Bytes were read from the link. */
    TALVEX_TRACE_NOTE = 3      /**< Bytes hold a line of English text, without a NUL. */
};

/**
 * @brief A trace function, called on the thread of the call that moves the bytes.
 *
 * Called inside that call. Context is the pointer given to SetTraceFunction
 * together with this function, PortHandle the link's slot (for an open call,
 * the slot being opened), Event one of the TALVEX_TRACE_* values, and Bytes,
 * valid only during the call, holds Length bytes.
 *
 * A trace function must not call the library. A call made from inside one
 * is refused all the same: every function that returns a result code returns
 * @ref ERR_INVALID_ARGUMENT at once, sending, writing and recording nothing,
 * and the call being traced keeps its frame, its result and its error
 * detail. GetLibraryVersion, GetLastErrorDetail and GetResultText answer as
 * ever and leave that detail alone.
 */
typedef void TalvexTraceFunction(
    void* Context, int PortHandle, int Event, const unsigned char* Bytes, int Length);

/**
 * @brief Passes every frame sent, every chunk of bytes received as it
 *   arrives, on every link, and one note per failed call (the sentence
 *   GetLastErrorDetail gives) to a trace function.
 *
 * It may be called at any time, beside calls on any thread: each event
 * reaches either the earlier function with its context or the new one with
 * its own, never a mix. It returns once no thread is inside the earlier
 * function any more, which is never called again afterwards, so the host may
 * then free the earlier context.
 *
 * @param[in] Function the trace function, or NULL (the default) to turn
 *   tracing off.
 * @param[in] Context passed to Function unchanged; may be NULL.
 *
 * @retval RESULT_OK the function is set.
 * @retval ERR_INVALID_ARGUMENT called from inside a trace function; nothing
 *   changed.
 */
TALVEX_API int SetTraceFunction(TalvexTraceFunction* Function, void* Context);

/**
 * @brief As OpenNetPort, but one link per address text and port.
 *
 * The connect, the probe, the results, the time limits and the NULL rules
 * are those of OpenNetPort. What differs is the link it replaces: an open
 * network link with exactly the same address text (compared as OpenNetPort
 * compares it) and the same port (its low 16 bits) is closed first, whatever
 * the outcome; links to the same address on other ports stay open. So one
 * host can keep a link to every serial line of a device server that has one
 * address and a TCP port per line.
 *
 * The two calls meet by their own rules, whichever call opened a link:
 * OpenNetPort closes every network link with its address text, on any port,
 * endpoint links included; OpenNetEndpoint closes a link that OpenNetPort
 * opened only when its port is the same too.
 *
 * @param[in] Port TCP port; its low 16 bits are used.
 * @param[in] Address zero-terminated dotted IPv4 address, as for OpenNetPort.
 * @param[in,out] ControllerAddr 1 byte: as for OpenComPort.
 * @param[out] PortHandle 1 int, always written: the handle, or -1.
 *
 * @retval RESULT_OK the link is open; both outputs written.
 * @retval ERR_COMM as for OpenNetPort; -1 written.
 * @retval ERR_INVALID_ARGUMENT a NULL pointer (see @ref contract).
 */
TALVEX_API int OpenNetEndpoint(int Port,
                               const char* Address,
                               unsigned char* ControllerAddr,
                               int* PortHandle);

/**
 * @brief The name and meaning of a result code; sends nothing, records nothing.
 *
 * It leaves the last error detail alone, so a host may call it between a
 * failed call and GetLastErrorDetail. The text is static and the same for
 * every thread: it is never freed or changed. For a code of this header it
 * reads "NAME: meaning", for instance "ERR_COMM: ..."; each of 1 to 15 reads
 * "CONTROLLER_STATUS: the controller answered with status N". Any other
 * value from 0 to 255 reads "unknown result N"; a value outside 0 to 255
 * reads "unknown result outside 0 to 255", since no call returns one.
 *
 * @param[in] Result a result code.
 *
 * @return a NUL-terminated text, never NULL.
 */
TALVEX_API const char* GetResultText(int Result);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* TALVEX_H */
