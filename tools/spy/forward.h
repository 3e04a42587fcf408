// The one step both relays are made of: bytes from one end go to the
// other at once, and only then to the log and the decoder.
#pragma once

#include <vector>

#include "spy/session_traffic.h"
#include "spy/stream_end.h"

namespace talvex::spy {

enum class ForwardResult { kMoved, kNothing, kSourceClosed, kSinkFailed };

// One read from `from`, written to `to`, then passed to `traffic`.
// `chunk` is scratch space, kept by the caller so that no step allocates.
ForwardResult Forward(StreamEnd& from,
                      StreamEnd& to,
                      Direction direction,
                      SessionTraffic& traffic,
                      std::vector<std::uint8_t>& chunk);

}  // namespace talvex::spy
