// Traffic through the portal, the same for the same seed: people pass in or
// out through one of two aisles, carrying up to three tagged items; an item
// carried out may be unpaid.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace talvex::sim {

struct CarriedItem {
    std::array<std::uint8_t, 12> epc;
    bool paid;
};

struct Pass {
    std::uint16_t sequence;
    bool entering;
    std::uint8_t channel;
    std::vector<CarriedItem> items;
};

class Scenario {
public:
    explicit Scenario(std::uint32_t seed);

    Pass Next();

private:
    // mt19937 yields the same numbers with every standard library, so a seed
    // means the same traffic everywhere.
    std::mt19937 random_;
    std::uint16_t sequence_ = 0;
};

}  // namespace talvex::sim
