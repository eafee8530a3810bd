// The lines after the last value, read line by line exactly as the sections are.
#include "settings/remaining_lines.h"

#include "settings/line_reader.h"
#include "settings/number.h"

namespace qel {

void read_remaining_lines(SettingsReader& reader)
{
    if (!reader.observer)
        return;
    while (!reader.READ_FAILED) {
        LineBuffer line;
        const std::optional<std::string_view> text = GET_LINE(reader, line);
        if (!text)
            return;
        const std::string_view token = FIRST_TOKEN(*text, ' ');
        const Conversion number = TEXT_TO_INTEGER(token);
        const LineUse use = number.ok ? LineUse::AfterEnd : LineUse::Text;
        const std::uint32_t value = number.ok ? number.value : 0;
        reader.observer->line_read({ reader.next_line_number - 1, reader.next_offset - text->size() - 2, *text,
            token, use, reader.section, -1, value, low_cell(value) });
    }
}

} // namespace qel
