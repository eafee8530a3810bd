// Building the QEL table: every byte is overwritten on each build, values narrowed to 8 bits; and
// the same layout read backwards, for the tools that read a table.
#include "table/qel_table.h"

#include <cstring>

namespace qel {

void BUILD_TABLE(const ParameterSet& lists, QelTable& table)
{
#if defined(__OPTIMIZE_SIZE__)
    // A loop where size counts: the form below made QELSET.COM 1.6 KB longer with g++.
    for (std::size_t entry = 0; entry < LISTED_ENTRIES; ++entry) {
        const std::size_t j = SETTING_OF_ENTRY[entry];
        table[3 * entry] = static_cast<std::uint8_t>(lists.SECTION2[j]);
        table[3 * entry + 1] = static_cast<std::uint8_t>(lists.SECTION1[SECTION1_OF_ENTRY[entry]]);
        table[3 * entry + 2] = static_cast<std::uint8_t>(lists.SECTION3[j]);
    }
#else
    // Straight-line where speed counts, each setting's three bytes made once and each entry one
    // store of four, the fourth overwritten by the next entry's first (the last entry's by the
    // table's last): the loop took the example's run 430 user instructions more, the entries
    // built byte by byte 120 more.
    static_assert(3 * (LISTED_ENTRIES - 1) + 4 <= 3 * LISTED_ENTRIES + LAST_ENTRY.size());
    // The fourth byte of each is never set: it only ever lands where a later store writes
    // (setting it took 21 user instructions a run).
    std::uint8_t setting[SECTION2_LENGTH][4];
#pragma GCC unroll 64
    for (std::size_t j = 0; j < SECTION2_LENGTH; ++j) {
        setting[j][0] = static_cast<std::uint8_t>(lists.SECTION2[j]);
        setting[j][1] = static_cast<std::uint8_t>(lists.SECTION1[section1_of_setting(j)]);
        setting[j][2] = static_cast<std::uint8_t>(lists.SECTION3[j]);
    }
#pragma GCC unroll 64
    for (std::size_t entry = 0; entry < LISTED_ENTRIES; ++entry)
        std::memcpy(&table[3 * entry], setting[SETTING_OF_ENTRY[entry]], 4);
#endif
    for (std::size_t k = 0; k < LAST_ENTRY.size(); ++k)
        table[3 * LISTED_ENTRIES + k] = LAST_ENTRY[k];
}

std::optional<ValueSource> source_of_byte(std::size_t offset)
{
    if (offset >= LISTED_ENTRIES * 3)
        return std::nullopt;
    const std::size_t setting = SETTING_OF_ENTRY[offset / 3];
    switch (offset % 3) {
    case 0:
        return ValueSource { 2, setting };
    case 1:
        return ValueSource { 1, section1_of_setting(setting) };
    default:
        return ValueSource { 3, setting };
    }
}

ParameterSet lists_of_table(const QelTable& table)
{
    ParameterSet lists {};
    Cell* list_of_section[] = { nullptr, lists.SECTION1, lists.SECTION2, lists.SECTION3 };
    for (std::size_t offset = 0; offset < LISTED_ENTRIES * 3; ++offset) {
        const ValueSource source = *source_of_byte(offset);
        list_of_section[source.section][source.index] = table[offset];
    }
    return lists;
}

} // namespace qel
