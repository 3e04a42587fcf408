// Results scripted for one platform function, by the number of its call.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

namespace talvex::fake {

class ResultScript {
public:
    // The `call`-th call since the last Reset (counting from 1) returns `result`.
    template <class Result>
    ResultScript& On(int call, Result result)
    {
        byCall_[call] = static_cast<std::int64_t>(result);
        return *this;
    }

    // The first call after those already made or scripted returns `result`.
    template <class Result>
    ResultScript& Next(Result result)
    {
        return On(NextUnscriptedCall(), result);
    }

    // Every call that has no result of its own returns `result`.
    template <class Result>
    ResultScript& Always(Result result)
    {
        always_ = static_cast<std::int64_t>(result);
        return *this;
    }

    // Counts one call; its scripted result, or nothing for the default behaviour.
    std::optional<std::int64_t> Take();

    int Calls() const { return calls_; }

private:
    int NextUnscriptedCall() const;

    int calls_ = 0;
    std::map<int, std::int64_t> byCall_;
    std::optional<std::int64_t> always_;
};

}  // namespace talvex::fake
