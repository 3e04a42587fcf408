// Arbitrary controller bytes, in arbitrary chunks and pauses, as the reply
// to every export that reads one, on a serial and on a network link.
#include <cstdint>
#include <cstdlib>

#include "chunked_input.h"
#include "fake_links.h"
#include "out_params.h"
#include "reply_calls.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace talvex::fuzz;
    const ChunkedInput input = Decode(data, size);
    const Medium medium = MediumOf(input.selector);
    const auto& calls = ReplyCalls();
    const talvex::test::ExportCall& chosen = *calls[(input.selector & 0x3F) % calls.size()];
    const int handle = OpenAnswered(medium);
    if (handle < 0) {
        std::abort();
    }
    Controller(medium).Answer(input.chunks);
    talvex::test::OutParams outs;
    if (!DocumentedResult(chosen.call(outs, handle))) {
        std::abort();
    }
    CloseAllAndReset();
    return 0;
}
