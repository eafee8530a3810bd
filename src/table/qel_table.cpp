// Building the QEL table: every byte is overwritten on each build, values narrowed to 8 bits; and
// the same layout read backwards, for the tools that read a table.
#include "table/qel_table.h"

namespace qel {

void BUILD_TABLE(const ParameterSet& lists, QelTable& table)
{
    // Straight-line where speed counts: the loop took the example's run 430 user instructions
    // more. A build for size keeps it: unrolled, QELSET.COM was 1.6 KB longer with g++.
#if !defined(__OPTIMIZE_SIZE__)
#pragma GCC unroll 64
#endif
    for (std::size_t entry = 0; entry < LISTED_ENTRIES; ++entry) {
        const std::size_t j = SETTING_OF_ENTRY[entry];
        table[3 * entry] = static_cast<std::uint8_t>(lists.SECTION2[j]);
        table[3 * entry + 1] = static_cast<std::uint8_t>(lists.SECTION1[SECTION1_OF_ENTRY[entry]]);
        table[3 * entry + 2] = static_cast<std::uint8_t>(lists.SECTION3[j]);
    }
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
