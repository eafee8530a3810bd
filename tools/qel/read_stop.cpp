// The reasons a line cannot be read: the end of the file, a line longer than the window, or a
// line end other than CR LF.
#include "qel/read_stop.h"

#include "settings/line_reader.h"
#include "table/parameter_set.h"

namespace qel::tool {

namespace {

constexpr std::size_t SECTION_LENGTHS[] = { 0, SECTION1_LENGTH, SECTION2_LENGTH, SECTION3_LENGTH };

std::string look_alike_hint(const SectionHistory& history)
{
    if (history.look_alike_marker_line == 0)
        return "";
    return "; line " + std::to_string(history.look_alike_marker_line) + " would be a marker but holds "
        + std::string(history.look_alike_name);
}

std::string swallowed_marker_hint(const SectionHistory& history)
{
    if (history.negative_value_line == 0)
        return look_alike_hint(history);
    return "; the negative number on line " + std::to_string(history.negative_value_line)
        + " was read as a value of section " + std::to_string(history.negative_value_section)
        + " (a section with too few values takes the next marker as a value)";
}

std::string end_of_file_text(const ReadStop& stop, const SectionHistory& history)
{
    const int section = stop.section;
    if (stop.in_values) {
        return "the file ends inside section " + std::to_string(section) + ": " + std::to_string(stop.values_found)
            + " of its " + std::to_string(SECTION_LENGTHS[section]) + " values found; the section opened at line "
            + std::to_string(history.opened_at[section]) + swallowed_marker_hint(history);
    }
    return "the file ends before the marker of section " + std::to_string(section) + "; section "
        + std::to_string(section - 1) + " ended at line " + std::to_string(history.last_value_at[section - 1])
        + swallowed_marker_hint(history);
}

Diagnostic too_long(const ReadStop& stop, const LineLength& length, bool ends_with_cr)
{
    std::string text = "line is " + std::string(length.at_least ? "more than " : "")
        + std::to_string(length.characters) + " characters long" + (length.ended ? "" : " and has no CR LF")
        + "; the limit is " + std::to_string(LONGEST_LINE);
    if (ends_with_cr)
        text += " (it ends CR CR LF: the first CR is one of its characters)";
    return raised(named_check(LINE_TOO_LONG), stop.line_number, LONGEST_LINE + 1, std::move(text));
}

// Only CRs from the first line end to the end of a full window: the line's CR LF may lie just
// past the window, and the line is too long whatever else it holds.
bool only_carriage_returns_from(std::string_view block, std::size_t first_end)
{
    return block.find_first_not_of('\r', first_end) == std::string_view::npos;
}

// UTF-16 text, as Notepad's "Unicode" and PowerShell 5.1's ">" save it: a byte-order mark, or
// ASCII characters each followed (little-endian) or preceded (big-endian) by a zero byte. Its CR is
// never followed by the LF byte, so the compiler cannot read its first line.
bool looks_like_utf16(std::string_view block)
{
    if (block.size() >= 2 && (block.substr(0, 2) == "\xFF\xFE" || block.substr(0, 2) == "\xFE\xFF"))
        return true;
    if (block.size() < 4)
        return false;
    const bool little = block[0] != '\0' && block[1] == '\0' && block[2] != '\0' && block[3] == '\0';
    const bool big = block[0] == '\0' && block[1] != '\0' && block[2] == '\0' && block[3] != '\0';
    return little || big;
}

} // namespace

Diagnostic explain_stop(
    const ReadStop& stop, const SectionHistory& history, const std::function<LineLength()>& measure)
{
    const std::string_view block = stop.block;
    if (stop.line_number == 1 && looks_like_utf16(block))
        return raised(named_check(UTF16_FILE), 1, 1, "this file is UTF-16; save it as ANSI/ASCII text");
    if (block.empty()) {
        if (stop.section == 1 && !stop.in_values)
            return raised(named_check(NO_MARKER), stop.line_number, 1,
                "no marker: no line holds a negative number, so section 1 never opens" + look_alike_hint(history));
        return raised(named_check(UNEXPECTED_END), stop.line_number, 1, end_of_file_text(stop, history));
    }
    const std::size_t first_end = block.find_first_of("\r\n");
    const bool window_full = block.size() == static_cast<std::size_t>(LINE_WINDOW);
    if (window_full && (first_end == std::string_view::npos || only_carriage_returns_from(block, first_end))) {
        const LineLength length = measure();
        // The first of two CRs at the end belongs to the line when the second one's LF follows.
        const bool ends_with_cr = length.ended && length.characters == static_cast<std::uint64_t>(block.size()) - 1
            && first_end + 1 < block.size();
        return too_long(stop, length, ends_with_cr);
    }
    if (first_end == std::string_view::npos || (block[first_end] == '\r' && first_end + 1 == block.size())) {
        const bool no_end = first_end == std::string_view::npos;
        const int column = static_cast<int>(no_end ? block.size() : first_end) + 1;
        return raised(named_check(MISSING_LINE_END), stop.line_number, column,
            std::string("the last line ") + (no_end ? "has no CR LF at its end" : "ends with CR but no LF"));
    }
    const std::string what = block[first_end] == '\n' ? "line ends with LF alone" : "line ends with CR alone";
    return raised(named_check(BAD_LINE_END), stop.line_number, static_cast<int>(first_end) + 1,
        what + "; every line must end with CR LF");
}

} // namespace qel::tool
