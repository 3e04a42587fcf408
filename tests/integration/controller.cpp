/*
 * Lets one test body drive a library link over a pseudo-terminal or TCP by choosing the peer, the
 * open call and the close call from the medium. Each exchange here gives the peer its script,
 * makes the library call, then expects an empty text from Finish. The handle of a successful open
 * is kept until Close or Forget, and the destructor closes a link still held.
 */
#include "controller.h"

#include <gtest/gtest.h>

#include "Talvex.h"
#include "frames.h"

namespace talvex::test {

std::string MediumName(Medium medium)
{
    return medium == Medium::kPty ? "Pty" : "Tcp";
}

void PrintTo(Medium medium, std::ostream* out)
{
    *out << MediumName(medium);
}

Controller::Controller(Medium medium, NetOpen netOpen) : medium_(medium), netOpen_(netOpen)
{
#ifndef _WIN32
    if (medium == Medium::kPty) {
        pty_ = std::make_unique<PtyPeer>();
        return;
    }
#endif
    tcp_ = std::make_unique<TcpPeer>();
}

Controller::~Controller()
{
    if (handle_ != -1) {
        Close();
    }
}

ScriptedPeer& Controller::Peer()
{
#ifndef _WIN32
    if (medium_ == Medium::kPty) {
        return *pty_;
    }
#endif
    return *tcp_;
}

int Controller::Open(unsigned char* controllerAddr, int* handle)
{
    int result = 0;
#ifndef _WIN32
    if (medium_ == Medium::kPty) {
        result = OpenComPortByName(pty_->DevicePath().c_str(), controllerAddr, handle);
    } else
#endif
        if (netOpen_ == NetOpen::kEndpoint) {
        result = OpenNetEndpoint(tcp_->Port(), "127.0.0.1", controllerAddr, handle);
    } else {
        result = OpenNetPort(tcp_->Port(), "127.0.0.1", controllerAddr, handle);
    }
    // A failed open leaves handle_ as it was, so the destructor gets nothing new to close.
    if (result == RESULT_OK) {
        handle_ = *handle;
    }
    return result;
}

int Controller::OpenAnswered()
{
    Peer().Run(Script().AnswerProbe());
    unsigned char address = 0x00;
    int handle = -1;
    EXPECT_EQ(Open(&address, &handle), RESULT_OK) << "opening over " << MediumName(medium_);
    EXPECT_EQ(Peer().Finish(), "");
    return handle;
}

int Controller::Close()
{
    const int result = medium_ == Medium::kPty ? CloseSpecComPort(handle_) : CloseNetPort(handle_);
    // The handle is dropped whatever the close call returned, so the destructor won't close it
    // again.
    handle_ = -1;
    return result;
}

void Controller::ExpectWorks()
{
    Peer().Run(Script().Exchange(Request(0x00, 'O', {0x01}), Reply(0x01, 0x00)));
    unsigned char address = 0x00;
    unsigned char flags = kUnwritten;
    EXPECT_EQ(SetRelay(&address, 1, &flags, handle_), RESULT_OK)
        << "relay exchange over " << MediumName(medium_) << " on handle " << handle_;
    EXPECT_EQ(Peer().Finish(), "");
}

}  // namespace talvex::test
