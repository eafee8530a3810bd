// The reasons a line cannot be read: the end of the file, a line longer than the window, or a
// line end other than CR LF.
#include "qel/read_stop.h"

#include "settings/line_reader.h"
#include "table/parameter_set.h"

namespace qel::tool {

namespace {

constexpr std::size_t SECTION_LENGTHS[] = { 0, SECTION1_LENGTH, SECTION2_LENGTH, SECTION3_LENGTH };

std::string swallowed_marker_hint(const SectionHistory& history)
{
    if (history.negative_value_line == 0)
        return "";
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

// The length of the line that starts at offset: up to its CR LF, or to the end of the file.
std::size_t full_line_length(std::string_view file_bytes, std::uint64_t offset)
{
    const std::string_view rest = file_bytes.substr(static_cast<std::size_t>(offset));
    const std::size_t end = rest.find("\r\n");
    return end == std::string_view::npos ? rest.size() : end;
}

Diagnostic too_long(const ReadStop& stop, std::string_view file_bytes)
{
    const std::size_t length = full_line_length(file_bytes, stop.offset);
    const bool ended
        = file_bytes.substr(static_cast<std::size_t>(stop.offset)).find("\r\n") != std::string_view::npos;
    return { "", stop.line_number, LONGEST_LINE + 1, Severity::Error,
        "line is " + std::to_string(length) + " characters long" + (ended ? "" : " and has no CR LF")
            + "; the limit is " + std::to_string(LONGEST_LINE),
        std::string(LINE_TOO_LONG) };
}

} // namespace

Diagnostic explain_stop(const ReadStop& stop, std::string_view file_bytes, const SectionHistory& history)
{
    const std::string_view block = stop.block;
    if (block.empty()) {
        if (stop.section == 1 && !stop.in_values)
            return { "", stop.line_number, 1, Severity::Error,
                "no marker: no line holds a negative number, so section 1 never opens", std::string(NO_MARKER) };
        return { "", stop.line_number, 1, Severity::Error, end_of_file_text(stop, history),
            std::string(UNEXPECTED_END) };
    }
    const std::size_t first_end = block.find_first_of("\r\n");
    const bool window_full = block.size() == static_cast<std::size_t>(LINE_WINDOW);
    if (first_end == std::string_view::npos || (block[first_end] == '\r' && first_end + 1 == block.size())) {
        if (window_full)
            return too_long(stop, file_bytes);
        const bool no_end = first_end == std::string_view::npos;
        const int column = static_cast<int>(no_end ? block.size() : first_end) + 1;
        return { "", stop.line_number, column, Severity::Error,
            std::string("the last line ") + (no_end ? "has no CR LF at its end" : "ends with CR but no LF"),
            std::string(MISSING_LINE_END) };
    }
    const std::string what = block[first_end] == '\n' ? "line ends with LF alone" : "line ends with CR alone";
    return { "", stop.line_number, static_cast<int>(first_end) + 1, Severity::Error,
        what + "; every line must end with CR LF", std::string(BAD_LINE_END) };
}

} // namespace qel::tool
