/*
 * Counts calls and picks the result for each: the one set for its number, else the standing one,
 * else none.
 */
#include "result_script.h"

#include <algorithm>

namespace talvex::fake {

std::optional<std::int64_t> ResultScript::Take()
{
    ++calls_;
    const auto scripted = byCall_.find(calls_);
    if (scripted != byCall_.end()) {
        return scripted->second;
    }
    return always_;
}

int ResultScript::NextUnscriptedCall() const
{
    // The map is sorted, so its last key is the highest scripted call. After 2 calls with call 5
    // scripted, the answer is 6.
    const int lastScripted = byCall_.empty() ? 0 : byCall_.rbegin()->first;
    return std::max(calls_, lastScripted) + 1;
}

}  // namespace talvex::fake
