/*
 * Checks the CRC that protocol::StoreCrc16 appends to a buffer against fixed byte pairs, and the
 * CRC that ends a frame built by the tests' own Reply helper.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <array>
#include <cstring>

#include "bytes.h"
#include "crc16.h"
#include "frames.h"

namespace talvex::test {
namespace {

// `n` is the count given to StoreCrc16, which may differ from the size of `input`; `storedAt` is
// where the two CRC bytes must land.
struct CrcCase {
    const char* name;
    Bytes input;
    int n;
    int storedAt;
    std::array<std::uint8_t, 2> stored;
    friend void PrintTo(const CrcCase& row, std::ostream* out) { *out << row.name; }
};

// A count of 0 or -3 must store at index 0, never in front of the buffer.
const CrcCase kCrcCases[] = {
    {"check_value_stored_low_byte_first",
     {'1', '2', '3', '4', '5', '6', '7', '8', '9'},
     9,
     9,
     {0x91, 0x6F}},
    {"identity_query_to_address_00", Hex("05 00 47"), 3, 3, {0x35, 0x36}},
    {"identity_query_to_address_ff", Hex("05 FF 47"), 3, 3, {0xF5, 0xC9}},
    {"residue_over_a_correct_frame_is_zero", Hex("05 00 47 35 36"), 5, 5, {0x00, 0x00}},
    {"no_bytes_store_ff_ff_at_the_start", Hex("12 34"), 0, 0, {0xFF, 0xFF}},
    {"negative_count_stores_ff_ff_at_the_start", Hex("12 34"), -3, 0, {0xFF, 0xFF}},
};

class Crc16Test : public ::testing::TestWithParam<CrcCase> {};

TEST_P(Crc16Test, StoresTheRegisterBehindTheBytes)
{
    const CrcCase& row = GetParam();
    // Room for the longest input, 9 bytes, plus the two stored behind it.
    std::uint8_t buffer[16] = {};
    std::memcpy(buffer, row.input.data(), row.input.size());
    protocol::StoreCrc16(buffer, row.n);
    EXPECT_EQ(buffer[row.storedAt], row.stored[0]);
    EXPECT_EQ(buffer[row.storedAt + 1], row.stored[1]);
}

INSTANTIATE_TEST_SUITE_P(Cases, Crc16Test, ::testing::ValuesIn(kCrcCases), [](const auto& info) {
    return info.param.name;
});

TEST(Crc16Frames, IdentityReplyOfController1EndsInD27F)
{
    EXPECT_EQ(Reply(0x01, 0x00, {0x0A, 0x0B, 0x0C}), Hex("08 01 00 0A 0B 0C D2 7F"));
}

}  // namespace
}  // namespace talvex::test
