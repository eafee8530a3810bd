// The QEL table: 65 entries of 3 bytes, built from the parameter lists by a fixed layout.
#pragma once

#include "table/parameter_set.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace qel {

constexpr std::size_t TABLE_SIZE = 195;
constexpr std::size_t TABLE_ENTRIES = 65;
constexpr std::size_t LISTED_ENTRIES = 64; // entries built from the lists; the last one is fixed

using QelTable = std::array<std::uint8_t, TABLE_SIZE>;

// The last entry is the same in every table.
constexpr std::array<std::uint8_t, 3> LAST_ENTRY = { 0x00, 0x30, 0x40 };

// Entry i takes SECTION2[j] and SECTION3[j] for j = SETTING_OF_ENTRY[i] into bytes 0 and 2.
// clang-format off
constexpr std::array<std::uint8_t, LISTED_ENTRIES> SETTING_OF_ENTRY = {
    18, 18, 12, 12, 6, 6, 6, 6, 8, 8, 0, 0, 11, 11, 0, 20,
    12, 12, 12, 12, 14, 14, 14, 14, 5, 5, 9, 9, 3, 3, 3, 3,
    17, 17, 17, 19, 7, 7, 7, 7, 10, 10, 4, 4, 6, 6, 3, 3,
    13, 13, 13, 13, 15, 15, 15, 15, 1, 1, 2, 2, 16, 16, 16, 16,
};
// clang-format on

// Byte 1 takes the SECTION1 element that the setting's group names.
constexpr std::size_t section1_of_setting(std::size_t j)
{
    return j == 0 ? 0 : j <= 2 ? 1 : j <= 5 ? 2 : j <= 11 ? 3 : 4;
}

// The same for each entry, worked out once by the compiler: judged anew for all 64 entries on
// every run, a run on the example took about 700 user instructions more (of 58,300).
constexpr std::array<std::uint8_t, LISTED_ENTRIES> SECTION1_OF_ENTRY = [] {
    std::array<std::uint8_t, LISTED_ENTRIES> of_entry {};
    for (std::size_t entry = 0; entry < LISTED_ENTRIES; ++entry)
        of_entry[entry] = static_cast<std::uint8_t>(section1_of_setting(SETTING_OF_ENTRY[entry]));
    return of_entry;
}();

void BUILD_TABLE(const ParameterSet& lists, QelTable& table);

// The layout read backwards. Where a byte of entries 0..63 comes from: section 1..3 and the
// value's index; the bytes of the last entry come from no value.
struct ValueSource {
    int section;
    std::size_t index;
};
std::optional<ValueSource> source_of_byte(std::size_t offset);

// The lists, with values 0..255, that build the table; only meaningful for a table in which every
// byte agrees with the others taken from the same value.
ParameterSet lists_of_table(const QelTable& table);

} // namespace qel
