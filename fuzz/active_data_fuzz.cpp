// Arbitrary bytes arriving unasked, in arbitrary chunks and pauses, read with
// GetActiveData into a buffer of exactly its documented size until the link
// reports nothing more.
#include <cstdint>
#include <cstdlib>

#include "Talvex.h"
#include "chunked_input.h"
#include "fake_links.h"
#include "out_params.h"

namespace {

// More reads than inputs of the fuzzer's default size can fill.
constexpr int kMaxReads = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace talvex::fuzz;
    const ChunkedInput input = Decode(data, size);
    const Medium medium = MediumOf(input.selector);
    const int handle = OpenAnswered(medium);
    if (handle < 0) {
        std::abort();
    }
    Controller(medium).Arrive(input.chunks);
    const std::size_t capacity =
        medium == Medium::kSerial ? TALVEX_ACTIVE_DATA_SERIAL_SIZE : TALVEX_ACTIVE_DATA_NET_SIZE;
    for (int read = 0; read < kMaxReads; ++read) {
        talvex::test::OutParams outs;
        int* length = outs.Int("ActiveDataLen", 0);
        const int result = GetActiveData(outs.Buffer("ActiveData", capacity), length, handle);
        if (result == RESULT_OK && (*length <= 0 || static_cast<std::size_t>(*length) > capacity)) {
            std::abort();
        }
        if (result != RESULT_OK) {
            if (result != ERR_COMM && result != ERR_NO_DATA) {
                std::abort();
            }
            break;
        }
    }
    CloseAllAndReset();
    return 0;
}
