// Reading the settings file. A line counts by its first token alone: text is skipped everywhere,
// a negative number opens the section sought, and inside a section every number line is a value.
#include "settings/settings_reader.h"

#include "settings/line_reader.h"
#include "settings/number.h"

namespace qel {

namespace {

// Tells the observer how the line just read was used; the reader itself never looks back at it.
void observe(
    SettingsReader& reader, const LineBuffer& line, std::string_view token, LineUse use, std::uint32_t number)
{
    if (!reader.observer)
        return;
    const std::string_view text = line.text();
    const LineEvent event { reader.next_line_number - 1, reader.next_offset - text.size() - 2, text, token, use,
        reader.section, reader.values_found, number, low_cell(number) };
    reader.observer->line_read(event);
}

void observe_stop(SettingsReader& reader, const LineBuffer& line, int block_length)
{
    const std::string_view block(
        reinterpret_cast<const char*>(line.block), static_cast<std::size_t>(block_length));
    reader.observer->reading_stopped({ reader.next_line_number, reader.next_offset, block, reader.section,
        reader.in_values, reader.values_found });
}

// A comment line mostly: its first word starts with a character no number starts with, so the
// word need not be taken out and converted to know that the line is skipped.
bool is_plainly_text(std::string_view text)
{
    for (const char character : text) {
        if (character != ' ')
            return !can_start_number(character);
    }
    return false;
}

// The marker search runs once a line of the file; with the per-line path inlined into it, a line
// costs no call of its own.
[[gnu::flatten]] SectionRead read_section(SettingsReader& reader, int section, Cell* list, std::size_t count)
{
    reader.section = section;
    reader.in_values = false;
    reader.values_found = 0;
    while (NEXT_NUMBER(reader) >= 0 && !reader.READ_FAILED) { }
    if (reader.READ_FAILED)
        return SectionRead::MarkerNotFound;
    reader.in_values = true;
    // Nothing is tested between the values: after a failure they are garbage, and the next
    // marker search (or the caller, after the last section) reports it.
    for (std::size_t k = 0; k < count; ++k) {
        reader.values_found = static_cast<int>(k);
        list[k] = NEXT_NUMBER(reader);
    }
    return SectionRead::Read;
}

} // namespace

std::optional<std::string_view> GET_LINE(SettingsReader& reader, LineBuffer& line)
{
    const bool already_failed = reader.READ_FAILED != FALSE_FLAG;
    const LineRead read = READ_TEXT_LINE(reader.files, reader.SETTINGS_HANDLE, line);
    if (!read.found) {
        if (reader.observer && !already_failed)
            observe_stop(reader, line, read.block_length);
        reader.READ_FAILED = TRUE_FLAG;
        return std::nullopt;
    }
    ++reader.next_line_number;
    reader.next_offset += line.bytes[0] + 2u;
    return line.text();
}

// Every line of the file passes through here; inlining the whole path keeps long comment
// stretches cheap.
[[gnu::flatten]] Cell NEXT_NUMBER(SettingsReader& reader)
{
    for (;;) {
        LineBuffer line;
        const std::optional<std::string_view> text = GET_LINE(reader, line);
        if (reader.READ_FAILED)
            return 0; // never used: the run ends with the failure report before the lists are read
        if (!reader.observer && is_plainly_text(*text))
            continue;
        const std::string_view token = FIRST_TOKEN(*text, ' ');
        const Conversion number = TEXT_TO_INTEGER(token);
        if (!number.ok) {
            observe(reader, line, token, LineUse::Text, 0);
            continue;
        }
        const Cell value = low_cell(number.value);
        if (reader.observer) {
            const LineUse use = reader.in_values ? LineUse::Value
                : value < 0                      ? LineUse::Marker
                                                 : LineUse::SkippedNumber;
            observe(reader, line, token, use, number.value);
        }
        return value;
    }
}

SectionRead READ_SECTION1(SettingsReader& reader, ParameterSet& lists)
{
    return read_section(reader, 1, lists.SECTION1, SECTION1_LENGTH);
}

SectionRead READ_SECTION2(SettingsReader& reader, ParameterSet& lists)
{
    return read_section(reader, 2, lists.SECTION2, SECTION2_LENGTH);
}

SectionRead READ_SECTION3(SettingsReader& reader, ParameterSet& lists)
{
    return read_section(reader, 3, lists.SECTION3, SECTION3_LENGTH);
}

} // namespace qel
