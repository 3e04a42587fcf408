// Serial links under Wine: COM ports whose far ends are ptys driven by the
// native peer (peer/). Each suite needs the port setup that its name gives;
// tests/wine/CMakeLists.txt runs it under the peer with that setup.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Talvex.h"
#include "import_hook.h"
#include "peer/played_controller.h"

namespace {

namespace peer = talvex::wine_peer;

constexpr int kControllerPort = 3;
constexpr wchar_t kControllerDevice[] = L"\\\\.\\COM3";
// The identity query to address 0x00.
constexpr std::array<std::uint8_t, 5> kProbeToAddressZero{0x05, 0x00, 0x47, 0x35, 0x36};
constexpr DWORD kActiveDataWaitMs = 5000;
// A silent port costs the probe's 1000 ms no-byte limit and at most one more
// read; the upper bounds only catch a hang.
constexpr DWORD kSilentPortMs = 1000;
constexpr DWORD kHangMs = 30000;

HANDLE OpenDevice(const wchar_t* name)
{
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

std::vector<std::string> PeerLog()
{
    const char* name = std::getenv("TALVEX_PEER_LOG");
    std::vector<std::string> lines;
    std::ifstream log(name != nullptr ? name : "");
    for (std::string line; std::getline(log, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> ProbesOn(std::initializer_list<int> ports)
{
    std::vector<std::string> lines;
    for (const int port : ports) {
        lines.push_back(peer::LogLine(port, kProbeToAddressZero));
    }
    return lines;
}

class SerialTest : public testing::Test {
protected:
    void TearDown() override { CloseComPort(); }

    int Open(int port = kControllerPort)
    {
        unsigned char address = 0x00;
        int handle = 0;
        EXPECT_EQ(OpenComPort(port, &address, &handle), RESULT_OK);
        return handle;
    }
};

// ---- A controller on COM 3 and on COM 12, nothing else ---------------------

using ControllerOnCom3 = SerialTest;

TEST_F(ControllerOnCom3, ProbeWritesBackTheAnsweringAddress)
{
    unsigned char address = 0x00;
    int handle = 0;
    ASSERT_EQ(OpenComPort(kControllerPort, &address, &handle), RESULT_OK);
    EXPECT_EQ(handle, 1);
    EXPECT_EQ(address, peer::kAddress);
}

TEST_F(ControllerOnCom3, CommandsExchangeFramesOverTheLine)
{
    const int handle = Open();
    unsigned char address = peer::kAddress;
    unsigned char info[3] = {};
    unsigned char flags = 0xFF;
    ASSERT_EQ(GetControllerInfo(&address, &info[0], &info[1], &info[2], &flags, handle), RESULT_OK);
    EXPECT_EQ(std::vector<unsigned char>(info, info + 3),
              std::vector<unsigned char>(peer::kInfo.begin(), peer::kInfo.end()));
    EXPECT_EQ(flags, 0);

    unsigned char direction = 0x02;
    ASSERT_EQ(IRDirectionSetting(&address, &direction, &flags, handle), RESULT_OK);
    EXPECT_EQ(direction, 0x02);
    EXPECT_EQ(SetRelay(&address, 0x101, &flags, handle), RESULT_OK);

    unsigned short documentNumber = 0x1234;
    std::array<unsigned char, TALVEX_MAX_DOC_LEN> document{};
    document.fill(0x5A);
    EXPECT_EQ(SetDocAndNum(&address, &documentNumber, TALVEX_MAX_DOC_LEN, document.data(), &flags,
                           handle),
              RESULT_OK);
}

TEST_F(ControllerOnCom3, ClosedHandleIsInvalid)
{
    const int handle = Open();
    ASSERT_EQ(CloseSpecComPort(handle), RESULT_OK);
    unsigned char address = peer::kAddress;
    unsigned char info[3] = {};
    unsigned char flags = 0;
    EXPECT_EQ(GetControllerInfo(&address, &info[0], &info[1], &info[2], &flags, handle),
              ERR_INVALID_HANDLE);
}

TEST_F(ControllerOnCom3, AbsentPortFailsAndWritesMinusOne)
{
    unsigned char address = 0x00;
    int handle = 0;
    EXPECT_EQ(OpenComPort(4, &address, &handle), ERR_COMM);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(address, 0x00);
}

TEST_F(ControllerOnCom3, SecondOpenOfAnOpenPortFailsWhileTheFirstLinkWorks)
{
    const int first = Open();
    // Windows opens a COM port for one handle at a time. Wine opens a device
    // for every caller, so there the refusal cannot be seen.
    const HANDLE intruder = OpenDevice(kControllerDevice);
    if (intruder != INVALID_HANDLE_VALUE) {
        CloseHandle(intruder);
        GTEST_SKIP() << "this system opens COM3 for a second handle while it is in use";
    }
    unsigned char address = 0x00;
    int second = 0;
    EXPECT_EQ(OpenComPort(kControllerPort, &address, &second), ERR_COMM);
    EXPECT_EQ(second, -1);

    unsigned char info[3] = {};
    unsigned char flags = 0;
    address = peer::kAddress;
    EXPECT_EQ(GetControllerInfo(&address, &info[0], &info[1], &info[2], &flags, first), RESULT_OK);
}

// Port 12 also plays the controller: above COM9 a plain "COM12" reaches the
// device only through the device namespace that the library adds.
TEST_F(ControllerOnCom3, OpensByDeviceName)
{
    for (const char* name : {"COM12", "\\\\.\\COM12", "COM3"}) {
        SCOPED_TRACE(name);
        unsigned char address = 0x00;
        int handle = 0;
        ASSERT_EQ(OpenComPortByName(name, &address, &handle), RESULT_OK);
        EXPECT_EQ(address, peer::kAddress);
        EXPECT_EQ(CloseSpecComPort(handle), RESULT_OK);
    }
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
        unsigned char address = 0x00;
        int handle = 0;
        EXPECT_EQ(OpenComPortByName(name, &address, &handle), ERR_COMM);
        EXPECT_EQ(handle, -1);
    }
}

TEST_F(ControllerOnCom3, ActiveDataHandsOverWhatIsWaiting)
{
    const int handle = Open();
    std::array<unsigned char, TALVEX_ACTIVE_DATA_SERIAL_SIZE> data{};
    int length = -1;
    ASSERT_EQ(GetActiveData(data.data(), &length, handle), ERR_NO_DATA);
    EXPECT_EQ(length, 0);

    // The peer answers an acknowledgement with unsolicited bytes; a serial
    // read takes only what has arrived, so ask until they are there.
    unsigned char address = peer::kAddress;
    ASSERT_EQ(Acknowledge(&address, handle), RESULT_OK);
    const DWORD start = GetTickCount();
    int result = ERR_NO_DATA;
    while (result == ERR_NO_DATA && GetTickCount() - start < kActiveDataWaitMs) {
        Sleep(10);
        result = GetActiveData(data.data(), &length, handle);
    }
    ASSERT_EQ(result, RESULT_OK);
    EXPECT_EQ(std::vector<unsigned char>(data.begin(), data.begin() + length),
              std::vector<unsigned char>(peer::kActiveData.begin(), peer::kActiveData.end()));
    EXPECT_EQ(GetActiveData(data.data(), &length, handle), ERR_NO_DATA);
    EXPECT_EQ(length, 0);
}

// ---- A controller on COM 3 whose pty has never been set up ------------------

using FreshPty = SerialTest;

// A new pty has XON/XOFF on, and Wine reports it as the device's state. The
// library clears software flow control and null stripping, so the controller's
// address 0x13 (XOFF) and data bytes 0x11 (XON), 0x13 and 0x00 cross both
// ways; the peer answers only frames whose CRC came through intact.
TEST_F(FreshPty, FlowControlAndNulBytesCrossTheLine)
{
    const HANDLE device = OpenDevice(kControllerDevice);
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    DCB reported{};
    reported.DCBlength = sizeof reported;
    ASSERT_TRUE(GetCommState(device, &reported));
    CloseHandle(device);
    ASSERT_TRUE(reported.fOutX) << "the pty does not start with XON/XOFF on";

    const int handle = Open();
    unsigned char address = peer::kAddress;
    unsigned char flags = 0;
    for (const unsigned char sent : peer::kInfo) {
        unsigned char mode = sent;
        ASSERT_EQ(ModeSwitch(&address, &mode, &flags, handle), RESULT_OK);
        EXPECT_EQ(mode, sent);
    }
    unsigned char clock[6] = {0x11, 0x13, 0x00, 0x13, 0x11, 0x00};
    EXPECT_EQ(SetClock(&address, clock, &flags, handle), RESULT_OK);
    EXPECT_EQ(address, peer::kAddress);
}

// A driver may report fAbortOnError set; Wine never does, so the library's
// own imports of GetCommState and SetCommState are hooked: the first reports
// the flag as such a driver would, the second records the state the library
// sets.
BOOL(WINAPI* realGetCommState)(HANDLE, LPDCB) = nullptr;
BOOL(WINAPI* realSetCommState)(HANDLE, LPDCB) = nullptr;
DCB stateSet{};

BOOL WINAPI GetCommStateAbortingOnError(HANDLE device, LPDCB state)
{
    const BOOL done = realGetCommState(device, state);
    state->fAbortOnError = TRUE;
    return done;
}

BOOL WINAPI RecordingSetCommState(HANDLE device, LPDCB state)
{
    stateSet = *state;
    return realSetCommState(device, state);
}

template <class Function>
Function* As(void* function)
{
    return reinterpret_cast<Function*>(function);
}

// One parity, framing or overrun error would otherwise fail every later read
// and write until the host happened to clear the error.
TEST_F(FreshPty, DeviceThatAbortsOnErrorIsSetToWorkOn)
{
    const HMODULE library = GetModuleHandleW(L"Talvex.dll");
    ASSERT_NE(library, nullptr);
    const talvex::wine_test::ImportHook get(library, "GetCommState",
                                            reinterpret_cast<void*>(&GetCommStateAbortingOnError));
    const talvex::wine_test::ImportHook set(library, "SetCommState",
                                            reinterpret_cast<void*>(&RecordingSetCommState));
    ASSERT_NE(get.Original(), nullptr);
    ASSERT_NE(set.Original(), nullptr);
    realGetCommState = As<BOOL WINAPI(HANDLE, LPDCB)>(get.Original());
    realSetCommState = As<BOOL WINAPI(HANDLE, LPDCB)>(set.Original());
    stateSet.fAbortOnError = TRUE;
    stateSet.DCBlength = 0;

    const int handle = Open();
    EXPECT_EQ(stateSet.DCBlength, sizeof(DCB)) << "the library set the line";
    EXPECT_FALSE(stateSet.fAbortOnError);
    unsigned char address = peer::kAddress;
    unsigned char flags = 0;
    unsigned char mode = 0x01;
    EXPECT_EQ(ModeSwitch(&address, &mode, &flags, handle), RESULT_OK);
}

// ---- Silent devices on COM 1 and 2, a controller on COM 3 -------------------

using SilentCom1And2ControllerOnCom3 = SerialTest;

TEST_F(SilentCom1And2ControllerOnCom3, AutoOpenProbesInTurnAndOpensCom3)
{
    int port = 0;
    unsigned char address = 0x00;
    int handle = 0;
    const DWORD start = GetTickCount();
    ASSERT_EQ(AutoOpenComPort(&port, &address, 0, &handle), RESULT_OK);
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_GE(elapsed, 2 * kSilentPortMs);
    EXPECT_LT(elapsed, kHangMs);
    EXPECT_EQ(port, 3);
    EXPECT_EQ(handle, 1);
    EXPECT_EQ(address, peer::kAddress);
    EXPECT_EQ(PeerLog(), ProbesOn({1, 2, 3}));
}

// ---- Silent devices on COM 1 to 10 ------------------------------------------

using SilentCom1To10 = SerialTest;

TEST_F(SilentCom1To10, AutoOpenProbesEachPortOnceAndFails)
{
    int port = 0;
    unsigned char address = 0x00;
    int handle = 0;
    const DWORD start = GetTickCount();
    EXPECT_EQ(AutoOpenComPort(&port, &address, 0, &handle), ERR_COMM);
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_GE(elapsed, 10 * kSilentPortMs);
    EXPECT_LT(elapsed, 2 * kHangMs);
    EXPECT_EQ(port, 0);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(address, 0x00);
    EXPECT_EQ(PeerLog(), ProbesOn({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

}  // namespace
