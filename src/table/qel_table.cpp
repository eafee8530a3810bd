// Building the QEL table: every byte is overwritten on each build, values narrowed to 8 bits.
#include "table/qel_table.h"

namespace qel {

void BUILD_TABLE(const ParameterSet& lists, QelTable& table)
{
    for (std::size_t entry = 0; entry < LISTED_ENTRIES; ++entry) {
        const std::size_t j = SETTING_OF_ENTRY[entry];
        table[3 * entry] = static_cast<std::uint8_t>(lists.SECTION2[j]);
        table[3 * entry + 1] = static_cast<std::uint8_t>(lists.SECTION1[SECTION1_OF_ENTRY[entry]]);
        table[3 * entry + 2] = static_cast<std::uint8_t>(lists.SECTION3[j]);
    }
    for (std::size_t k = 0; k < LAST_ENTRY.size(); ++k)
        table[3 * LISTED_ENTRIES + k] = LAST_ENTRY[k];
}

} // namespace qel
