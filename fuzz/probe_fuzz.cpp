// Arbitrary controller bytes, in arbitrary chunks and pauses, as the answer
// to the probe of every open.
#include <cstdint>
#include <cstdlib>

#include "Talvex.h"
#include "chunked_input.h"
#include "fake_links.h"
#include "out_params.h"

namespace {

using talvex::test::OutParams;

constexpr const char* kDeviceName = "/dev/ttyFUZZ0";

// The opens that selector bits 0 and 1 pick; each probes a device that
// answers with the fuzzed bytes.
int Open(int which, talvex::fake::Script answer, OutParams& outs)
{
    using talvex::fuzz::Controller;
    using talvex::fuzz::Medium;
    switch (which) {
        case 0:
            Controller(Medium::kSerial).Answer(std::move(answer));
            return OpenComPort(3, outs.Addr(), outs.Int("PortHandle", 0));
        case 1:
            Controller(Medium::kSerial).Answer(std::move(answer));
            return AutoOpenComPort(outs.Int("Port", 0), outs.Addr(), 0, outs.Int("PortHandle", 0));
        case 2:
            talvex::fake::NamedDevice(kDeviceName).Answer(std::move(answer));
            return OpenComPortByName(kDeviceName, outs.Addr(), outs.Int("PortHandle", 0));
        default:
            Controller(Medium::kNet).Answer(std::move(answer));
            return OpenNetPort(4001, "127.0.0.1", outs.Addr(), outs.Int("PortHandle", 0));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace talvex::fuzz;
    ChunkedInput input = Decode(data, size);
    OutParams outs;
    const int result = Open(input.selector & 0x03, std::move(input.chunks), outs);
    if (result != RESULT_OK && result != ERR_COMM) {
        std::abort();
    }
    CloseAllAndReset();
    return 0;
}
