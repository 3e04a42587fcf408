/*
 * Turns forwarded chunks and session ends into pcap records. The constructor writes the file
 * header, so it stands before every packet. Bytes and End then differ only in the kind and payload
 * they hand to Packet, which builds the whole record in one string and passes it on in a single
 * Write.
 */
#include "spy/pcap_writer.h"

#include <cstring>

namespace talvex::spy {
namespace {

constexpr std::uint32_t kMagic = 0xA1B2C3D4;  // microsecond times
constexpr std::uint16_t kMajorVersion = 2;
constexpr std::uint16_t kMinorVersion = 4;
constexpr std::uint32_t kSnapLength = 65535;
constexpr std::uint8_t kHeaderVersion = 1;
constexpr std::uint8_t kSessionEnded = 2;

// The file's own numbers in the byte order of the machine that wrote it,
// which the magic number tells a reader.
template <typename T>
void Native(std::string& out, T value)
{
    // The width written is that of T, so callers must pass the exact field type; another size
    // would shift all that follows.
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.append(bytes, sizeof value);
}

}  // namespace

PcapWriter::PcapWriter(FileWriter& file, TimeBase base) : TrafficRecorder(file), base_(base)
{
    std::string header;
    // These seven fields take 4 + 2 + 2 + 4 + 4 + 4 + 4 = 24 bytes, and a reader finds them by
    // position alone.
    Native(header, kMagic);
    Native(header, kMajorVersion);
    Native(header, kMinorVersion);
    Native(header, std::int32_t{0});   // time zone: the times are UTC
    Native(header, std::uint32_t{0});  // accuracy of the times
    Native(header, kSnapLength);
    Native(header, kPcapLinkType);
    file_.Write(header);
}

void PcapWriter::Bytes(int session,
                       Direction direction,
                       std::span<const std::uint8_t> bytes,
                       Clock::time_point time)
{
    Packet(session, direction == Direction::kToController ? 0 : 1, bytes, time);
}

void PcapWriter::End(int session, Clock::time_point time)
{
    Packet(session, kSessionEnded, {}, time);
}

void PcapWriter::Packet(int session,
                        std::uint8_t kind,
                        std::span<const std::uint8_t> bytes,
                        Clock::time_point time)
{
    using std::chrono::duration_cast;
    using std::chrono::microseconds;
    const auto wall = base_.WallStart() +
                      duration_cast<std::chrono::system_clock::duration>(time - base_.Start());
    const long long micros = duration_cast<microseconds>(wall.time_since_epoch()).count();
    const auto length = static_cast<std::uint32_t>(kPcapHeaderSize + bytes.size());
    const auto number = static_cast<std::uint32_t>(session);
    std::string packet;
    packet.reserve(16 + length);
    Native(packet, static_cast<std::uint32_t>(micros / 1000000));
    Native(packet, static_cast<std::uint32_t>(micros % 1000000));
    // Captured and original length are equal, as nothing is cut off: a chunk of 5 bytes gives 13
    // twice, and 16 + 13 = 29 bytes in the file.
    Native(packet, length);
    Native(packet, length);
    // The shifts give big-endian on any machine, unlike Native: session 258 becomes 00 00 01 02.
    const char header[kPcapHeaderSize] = {static_cast<char>(kHeaderVersion),
                                          static_cast<char>(kind),
                                          0,
                                          0,
                                          static_cast<char>(number >> 24),
                                          static_cast<char>(number >> 16),
                                          static_cast<char>(number >> 8),
                                          static_cast<char>(number)};
    packet.append(header, sizeof header);
    packet.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    file_.Write(packet);
}

}  // namespace talvex::spy
