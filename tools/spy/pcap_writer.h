// The capture of --pcap: every chunk the spy forwards as one packet of a
// pcap file (microsecond times, link type USER0), for Wireshark and tshark
// with the dissector in wireshark/talvex.lua. Each packet starts with a
// header of 8 bytes before the chunk's bytes:
//   byte 0     1, the version of this header
//   byte 1     0 host to controller, 1 controller to host, 2 the session ended
//   bytes 2-3  0
//   bytes 4-7  the session, big-endian
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "spy/time_base.h"
#include "spy/traffic_recorder.h"

namespace talvex::spy {

// The pcap link type of the packets: the first of those left to users.
constexpr std::uint32_t kPcapLinkType = 147;
constexpr std::size_t kPcapHeaderSize = 8;

class PcapWriter final : public TrafficRecorder {
public:
    // Queues the file header at once.
    PcapWriter(FileWriter& file, TimeBase base);

    void Bytes(int session,
               Direction direction,
               std::span<const std::uint8_t> bytes,
               Clock::time_point time) override;
    void End(int session, Clock::time_point time) override;

private:
    void Packet(int session,
                std::uint8_t kind,
                std::span<const std::uint8_t> bytes,
                Clock::time_point time);

    TimeBase base_;
};

}  // namespace talvex::spy
