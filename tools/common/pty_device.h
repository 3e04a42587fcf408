// A pty pair whose slave plays a serial port: the host opens the slave, the
// tool talks on the master. Optionally a symbolic link names the slave,
// for hosts that look for a fixed path (a Wine prefix's dosdevices/com3).
#pragma once

#include <memory>
#include <string>

#include "common/unique_fd.h"

namespace talvex::tools {

class PtyDevice {
public:
    // Opens the pair in raw mode and, when `linkPath` is not empty, points
    // the link at the slave, replacing an older link but no other file.
    // Returns nullptr and says why in `error` on failure.
    static std::unique_ptr<PtyDevice> Open(const std::string& linkPath, std::string* error);

    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;
    // Removes the link if it still points at this slave.
    ~PtyDevice();

    // The master, for the link to the host; the device keeps the slave.
    UniqueFd TakeMaster() { return std::move(master_); }
    const std::string& SlavePath() const { return slavePath_; }

private:
    PtyDevice() = default;

    UniqueFd master_;
    // Holding the slave open keeps the master from hanging up whenever a
    // host closes it, and keeps its raw settings between hosts.
    UniqueFd anchor_;
    std::string slavePath_;
    std::string linkPath_;
};

}  // namespace talvex::tools
