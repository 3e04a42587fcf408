// A scripted controller on one medium and the library link a test opens to
// it, so that one test body can run over a pseudo-terminal and over TCP.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "scripted_peer.h"
#include "tcp_peer.h"
#ifndef _WIN32
#include "pty_peer.h"
#endif

namespace talvex::test {

enum class Medium { kPty, kTcp };

// Pseudo-terminals are POSIX devices, so the Windows build runs the TCP half
// of this suite only; tests/wine covers its serial links, on COM ports whose
// far ends are ptys worked from the Linux side.
#ifdef _WIN32
inline constexpr Medium kMedia[] = {Medium::kTcp};
#else
inline constexpr Medium kMedia[] = {Medium::kPty, Medium::kTcp};
#endif

std::string MediumName(Medium medium);
void PrintTo(Medium medium, std::ostream* out);

// The call that opens a TCP link: one link per address text, or one per
// address text and port.
enum class NetOpen { kPort, kEndpoint };

class Controller {
public:
    explicit Controller(Medium medium, NetOpen netOpen = NetOpen::kPort);
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;
    // Closes the link if it is still open, before the peer goes.
    ~Controller();

    ScriptedPeer& Peer();
#ifndef _WIN32
    PtyPeer& Pty()
    {
        return *pty_;
    }
#endif
    TcpPeer& Tcp()
    {
        return *tcp_;
    }

    // Opens a library link to this controller (OpenComPortByName, or
    // OpenNetPort or OpenNetEndpoint on 127.0.0.1) and returns the open call's result. The
    // peer must already be scripted for the probe.
    int Open(unsigned char* controllerAddr, int* handle);

    // Opens with the peer answering the probe at address 0x00; the handle,
    // or -1 with the failure recorded in the test.
    int OpenAnswered();

    // Closes the link with the close call of its medium; the call's result.
    int Close();

    // Runs one relay exchange on the link and records a failure unless it
    // succeeds: the link is open and reaches this controller.
    void ExpectWorks();

    Medium GetMedium() const
    {
        return medium_;
    }
    int Handle() const
    {
        return handle_;
    }
    // The link was closed or replaced by other means: never close it again.
    void Forget()
    {
        handle_ = -1;
    }

private:
    Medium medium_;
    NetOpen netOpen_;
#ifndef _WIN32
    std::unique_ptr<PtyPeer> pty_;
#endif
    std::unique_ptr<TcpPeer> tcp_;
    int handle_ = -1;
};

}  // namespace talvex::test
