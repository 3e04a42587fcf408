// One COM port of a Wine prefix, played on a pty: the prefix's link for the
// port points at the slave, and the peer reads and writes the master. The
// slave keeps the terminal settings a new pty has, so whatever the library
// does not set shows through as the device's state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace talvex::wine_peer {

class PtyPort {
public:
    PtyPort(int number, std::filesystem::path link);
    ~PtyPort();
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    int Number() const { return number_; }
    int MasterFd() const { return master_; }

    // Reads what has arrived and returns the frames that it completes; a
    // length byte below a frame's minimum is dropped as noise.
    std::vector<std::vector<std::uint8_t>> ReadFrames();

    void Send(std::span<const std::uint8_t> bytes);

    // A pty cannot keep the parity bit, and tcsetattr fails with EINVAL when
    // the parity bit is all that a call would change. That is the case for
    // every open after the first, whose line settings are still in place, so
    // Wine's SetCommState would refuse them. Setting HUPCL, which each of
    // those calls clears and which a slave that the peer holds open never
    // acts on, keeps the next open's settings acceptable.
    void KeepLineSettable();

private:
    int number_;
    std::filesystem::path link_;
    int master_ = -1;
    // Held open so that the master never reads as hung up while no program
    // has the port open.
    int slave_ = -1;
    std::vector<std::uint8_t> pending_;
};

}  // namespace talvex::wine_peer
