// GetLastErrorDetail in the DLL under Wine: the Win32 error numbers and
// FormatMessage texts behind a refused connection and a missing COM device.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <string>

#include "Talvex.h"

namespace {

std::string Detail()
{
    char text[256];
    GetLastErrorDetail(text, sizeof text);
    return text;
}

// The system's words, as the library puts them: no final period or line end.
std::string SystemText(DWORD error)
{
    char text[256] = "";
    DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                       MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text, sizeof text, nullptr);
    while (length > 0 && std::string("\r\n .").find(text[length - 1]) != std::string::npos) {
        --length;
    }
    return std::string(text, length);
}

// A loopback port that nothing listens on.
int ClosedPort()
{
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 0), &data);
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    closesocket(listener);
    WSACleanup();
    return ntohs(address.sin_port);
}

TEST(ErrorDetail, RefusedConnectionGivesTheWinsockErrorAndItsText)
{
    const int port = ClosedPort();
    unsigned char address = 0x00;
    int handle = 7;
    EXPECT_EQ(OpenNetPort(port, "127.0.0.1", &address, &handle), ERR_COMM);
    EXPECT_EQ(GetLastErrorDetail(nullptr, 0), WSAECONNREFUSED);
    EXPECT_EQ(Detail(), "cannot connect to 127.0.0.1:" + std::to_string(port) + ": " +
                            SystemText(WSAECONNREFUSED));
}

TEST(ErrorDetail, MissingComDeviceGivesTheWin32ErrorAndItsText)
{
    unsigned char address = 0x00;
    int handle = 7;
    EXPECT_EQ(OpenComPort(42, &address, &handle), ERR_COMM);
    const int error = GetLastErrorDetail(nullptr, 0);
    EXPECT_NE(error, 0);
    EXPECT_FALSE(SystemText(static_cast<DWORD>(error)).empty());
    EXPECT_EQ(Detail(), "cannot open COM42: " + SystemText(static_cast<DWORD>(error)));
}

}  // namespace
