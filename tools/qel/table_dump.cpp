// Each byte of entries 0..63 comes from one list element; a table is consistent when every byte
// agrees with the first byte taken from the same element.
#include "qel/table_dump.h"

#include <array>
#include <cstdio>
#include <vector>

namespace qel::tool {

namespace {

// Offsets count from the start of the table, three bytes to an entry: 16 gives "byte 16 (entry 5,
// byte 1)".
std::string place(std::size_t offset)
{
    return "byte " + std::to_string(offset) + " (entry " + std::to_string(offset / 3) + ", byte "
        + std::to_string(offset % 3) + ")";
}

// Goes through the bytes in file order and stops at the first that differs from its element's
// reference byte. It indexes without a length check, so find_table_problem must have settled the
// size first.
std::optional<TableProblem> find_disagreement(std::string_view bytes)
{
    constexpr std::size_t LISTED_BYTES = LISTED_ENTRIES * 3;
    // The first byte taken from each element, by section (1 to 3) and index; none yet at first.
    std::array<std::array<std::size_t, SECTION2_LENGTH>, 4> first_offset {};
    // LISTED_BYTES stands for "none yet": the loop below stays under it, whereas 0 is a real
    // offset.
    for (auto& offsets : first_offset)
        offsets.fill(LISTED_BYTES);
    for (std::size_t offset = 0; offset < LISTED_BYTES; ++offset) {
        const ValueSource source = *source_of_byte(offset);
        std::size_t& first = first_offset.at(static_cast<std::size_t>(source.section)).at(source.index);
        if (first == LISTED_BYTES) {
            first = offset;
            continue;
        }
        // Plain char may be signed: without the cast F0 could reach hex_byte as -16 and print as a
        // string of Fs.
        const auto here = static_cast<unsigned char>(bytes[offset]);
        const auto there = static_cast<unsigned char>(bytes[first]);
        if (here != there)
            return TableProblem { offset,
                place(offset) + " is " + hex_byte(here) + " but " + place(first) + " is " + hex_byte(there)
                    + ", and both come from value " + std::to_string(source.index) + " of section "
                    + std::to_string(source.section),
                std::string(named_check(INCONSISTENT_ENTRIES).name) };
    }
    return std::nullopt;
}

// "entries 0..3, 15, 32..35": the entries, in order, with runs shortened.
std::string entry_list(const std::vector<std::size_t>& entries)
{
    // The entries must be ascending without repeats, as entries_taking gives them. For 0, 1, 2, 3,
    // 15 the first run stops at 3 and gives "0..3", then 15 stands alone. A run of two also gets
    // the dots.
    std::string text;
    for (std::size_t at = 0; at < entries.size();) {
        std::size_t end = at;
        while (end + 1 < entries.size() && entries[end + 1] == entries[end] + 1)
            ++end;
        if (!text.empty())
            text += ", ";
        text += std::to_string(entries[at]);
        if (end > at)
            text += ".." + std::to_string(entries[end]);
        at = end + 1;
    }
    return text;
}

std::vector<std::size_t> entries_taking(int section, std::size_t index)
{
    std::vector<std::size_t> entries;
    for (std::size_t entry = 0; entry < LISTED_ENTRIES; ++entry) {
        const std::size_t setting = SETTING_OF_ENTRY[entry];
        // Sections 2 and 3 are indexed by the setting itself; section 1 has its own index, worked
        // out from the setting.
        if ((section == 1 ? section1_of_setting(setting) : setting) == index)
            entries.push_back(entry);
    }
    return entries;
}

// The compiler reads only lines that end with CR LF, so a bare LF here would make the dump
// unreadable to it.
void add_line(std::string& text, const std::string& line) { text += line + "\r\n"; }

void add_section(std::string& text, int section, const Cell* list, std::size_t length)
{
    // An entry's bytes do not follow section order: byte 0 is from section 2, byte 1 from section
    // 1, byte 2 from section 3.
    const int byte = section == 1 ? 1 : section == 2 ? 0 : 2;
    const std::string byte_name = "byte " + std::to_string(byte);
    add_line(text, ";");
    add_line(text,
        "; Section " + std::to_string(section) + ": " + std::to_string(length) + " values, each the " + byte_name
            + " of the entries named.");
    // The marker is the line's first word; the words after it are for the reader only.
    add_line(text, "-1 opens section " + std::to_string(section));
    for (std::size_t index = 0; index < length; ++index)
        add_line(text,
            std::to_string(list[index]) + " value " + std::to_string(index) + ": " + byte_name + " of entries "
                + entry_list(entries_taking(section, index)));
}

} // namespace

std::optional<TableProblem> find_table_problem(std::string_view bytes)
{
    return find_table_problem(bytes, { bytes.size(), false });
}

// The bytes may be just the start of a longer file, with length telling the rest. Only their count
// is tested, so a longer file must be passed with more than TABLE_SIZE bytes.
std::optional<TableProblem> find_table_problem(std::string_view bytes, TableLength length)
{
    if (bytes.size() != TABLE_SIZE) {
        const std::string size = (length.more ? "more than " : "") + std::to_string(length.bytes)
            + (length.bytes == 1 && !length.more ? " byte" : " bytes");
        // A short file is faulted at its end, a long one at the first byte too many: 100 bytes
        // give offset 100, 300 give 195.
        return TableProblem { std::min(bytes.size(), TABLE_SIZE),
            "the file is " + size + " long; a QEL table is exactly " + std::to_string(TABLE_SIZE) + " bytes",
            std::string(named_check(TABLE_SIZE_NAME).name) };
    }
    if (std::optional<TableProblem> problem = find_disagreement(bytes))
        return problem;
    const std::size_t last = LISTED_ENTRIES * 3;
    // The offset names the first wrong byte, while the message shows all three.
    for (std::size_t byte = 0; byte < 3; ++byte) {
        if (static_cast<unsigned char>(bytes[last + byte]) != LAST_ENTRY[byte])
            return TableProblem { last + byte,
                "the last entry is " + hex_byte(static_cast<unsigned char>(bytes[last])) + " "
                    + hex_byte(static_cast<unsigned char>(bytes[last + 1])) + " "
                    + hex_byte(static_cast<unsigned char>(bytes[last + 2])) + "; every table ends with 00 30 40",
                std::string(named_check(LAST_ENTRY_NAME).name) };
    }
    return std::nullopt;
}

// Does no checking itself: a list holds one value per element, so disagreeing bytes cannot all be
// shown.
std::string dump_settings(const QelTable& table)
{
    const ParameterSet lists = lists_of_table(table);
    std::string text;
    add_line(text, "; QEL table settings, read back from a table by qel dump: qelset compiles this file to the");
    add_line(text, "; same 195 bytes. Only the first word of a line counts; a negative number opens a section.");
    add_section(text, 1, lists.SECTION1, SECTION1_LENGTH);
    add_section(text, 2, lists.SECTION2, SECTION2_LENGTH);
    add_section(text, 3, lists.SECTION3, SECTION3_LENGTH);
    add_line(text, ";");
    add_line(text, "; Entry 64 is 00 30 40 in every table.");
    return text;
}

std::string hex_byte(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

} // namespace qel::tool
