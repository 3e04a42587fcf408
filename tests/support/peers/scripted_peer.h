// Plays scripts against a transport on a thread of its own while the test
// calls the library, and remembers every request the host sent.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bytes.h"
#include "peer_transport.h"
#include "script.h"

namespace talvex::test {

class ScriptedPeer {
public:
    explicit ScriptedPeer(PeerTransport& transport);
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;
    ~ScriptedPeer();

    // Starts playing `script`; a script still playing is finished first.
    void Run(const Script& script);

    // Waits for the script to end and tells what went wrong in it since the
    // last Finish: "" when every step did what it said.
    std::string Finish();

    // Every request received so far, in order.
    std::vector<Bytes> Requests() const;

private:
    void Play(const std::vector<Step>& steps);
    bool PlayStep(const Step& step, std::size_t number);
    bool ReadFrame(Bytes* frame, Deadline deadline);
    void Report(std::size_t number, const std::string& problem);

    PeerTransport& transport_;
    std::thread thread_;
    mutable std::mutex lock_;
    std::vector<Bytes> requests_;
    std::string problems_;
};

}  // namespace talvex::test
