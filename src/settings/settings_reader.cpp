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

// A word that is neither a comment's first word nor plain decimal digits: the line's number as
// FIRST_TOKEN and TEXT_TO_INTEGER give it, not ok for a text line. Rare, so kept out of the
// per-line path; the result comes back in registers, so that the line's number stays in them.
[[gnu::noinline]] Conversion converted_number(const char* start, const char* end)
{
    return TEXT_TO_INTEGER(FIRST_TOKEN({ start, static_cast<std::size_t>(end - start) }, ' '));
}

// Inline, so that the number stays in a register: a call for it took the DOS read-speed test
// from 57 ticks to 59 with g++ and from 65 to 67 with clang++ (LINES.COM 23), and made
// QELSET.COM 64 and 88 bytes longer.
[[gnu::always_inline]] inline bool converted(const char* start, const char* end, std::uint32_t& number)
{
    const Conversion conversion = converted_number(start, end);
    number = conversion.value;
    return conversion.ok;
}

// The number of a line found, the text from at to end, as FIRST_TOKEN and TEXT_TO_INTEGER give
// it where no observer needs the token: false for a text line. The usual lines are each judged
// in one pass, in registers: a comment's first word starts with a character no number starts
// with, or with a letter and does not end in H (in base 10 a letter is no digit, so only the H
// suffix makes such a word a number), and a value is decimal digits up to a blank or the end.
// The CR at end, which every line found has, stops each scan but the word's, so that none
// counts the bytes left. On DOS's read-speed test each of these paid: judging a word that starts
// with A to F or H by its last letter (as a quarter of its comments' first words do) took it
// from 69 ticks to 59 (at 1000 instructions a millisecond, LINES.COM 23 ticks), the digits' end
// told by what is left of the last character from 119 to 117 (at 500, LINES.COM 45).
[[gnu::always_inline]] inline bool unobserved_number(const char* at, const char* end, std::uint32_t& number)
{
    while (*at == ' ')
        ++at;
    const char* const start = at;
    if (NUMBER_BASE != 10)
        return converted(start, end, number);
    // What is left of a character once '0' is taken from it: a digit below 10, a blank or a CR
    // at these two values.
    constexpr std::uint32_t BLANK_LEFT = static_cast<std::uint32_t>(' ') - '0';
    constexpr std::uint32_t CR_LEFT = static_cast<std::uint32_t>(CARRIAGE_RETURN) - '0';
    std::uint32_t digit = static_cast<std::uint32_t>(static_cast<unsigned char>(*at)) - '0';
    if (digit <= 9) {
        std::uint32_t value = 0;
        do {
            value = value * 10 + digit; // modulo 2^32, as the conversion wraps
            digit = static_cast<std::uint32_t>(static_cast<unsigned char>(*++at)) - '0';
        } while (digit <= 9);
        if (digit == BLANK_LEFT || (digit == CR_LEFT && at == end)) {
            number = value;
            return true;
        }
        return converted(start, end, number);
    }
    if (at == end) { // an empty or blank line: the empty token, the number 0
        number = 0;
        return true;
    }
    if (!can_start_number(*at))
        return false;
    if (*at >= 'A') {
        while (at != end && *at != ' ')
            ++at;
        if (at[-1] != 'H')
            return false;
    }
    return converted(start, end, number);
}

// A line read with an observer or after a failed read, or the read that found none: what GET_LINE
// does, then the number. Gives nothing for a text line, which the caller skips.
[[gnu::noinline]] std::optional<Cell> observed_line(SettingsReader& reader, LineBuffer& line, LentLine lent)
{
    const LineRead read = take_lent_line(line, lent);
    if (!read.found) {
        if (reader.observer && !reader.READ_FAILED)
            observe_stop(reader, line, read.block_length);
        reader.READ_FAILED = TRUE_FLAG;
        return 0; // never used: the run ends with the failure report before the lists are read
    }
    if (reader.observer) {
        ++reader.next_line_number;
        reader.next_offset += line.bytes[0] + 2u;
    }
    if (reader.READ_FAILED)
        return 0;
    const std::string_view token = FIRST_TOKEN(line.text(), ' ');
    const Conversion number = TEXT_TO_INTEGER(token);
    if (!number.ok) {
        observe(reader, line, token, LineUse::Text, 0);
        return std::nullopt;
    }
    const Cell value = low_cell(number.value);
    const LineUse use = reader.in_values ? LineUse::Value : value < 0 ? LineUse::Marker : LineUse::SkippedNumber;
    observe(reader, line, token, use, number.value);
    return value;
}

// next_number_below where every line is looked at: with an observer, or once a read has failed.
[[gnu::noinline]] Cell looked_at_number_below(SettingsReader& reader, LineBuffer& line, int limit)
{
    for (;;) {
        const LentLine lent = reader.files.lend_line(reader.SETTINGS_HANDLE, line.bytes + 1, LINE_WINDOW);
        const std::optional<Cell> seen = observed_line(reader, line, lent);
        if (seen && (*seen < limit || reader.READ_FAILED))
            return *seen;
    }
}

// One line lent by the host and judged as next_number_below does: true once the search is over,
// with the number below limit in found, or 0 there after a failure.
[[gnu::always_inline]] inline bool lent_line_ends_search(
    SettingsReader& reader, LineBuffer& line, int limit, Cell& found)
{
    const LentLine lent = reader.files.lend_line(reader.SETTINGS_HANDLE, line.bytes + 1, LINE_WINDOW);
    if (lent.line_end < 0) [[unlikely]] {
        observed_line(reader, line, lent); // the failure, kept as any line not found is
        found = 0;
        return true;
    }
    const char* const text = reinterpret_cast<const char*>(lent.block);
    std::uint32_t number = 0;
    const bool is_number = unobserved_number(text, text + lent.line_end, number);
    found = low_cell(number);
    return is_number && found < limit;
}

// Where a search through held lines stopped: just past the line of the number below limit when
// ends, else at the first line that needs the host.
struct HeldSearch {
    const std::uint8_t* stop;
    Cell found;
    bool ends;
};

// The lines of a block the host lends whole, each judged where it lies while its whole window is
// in the block: the line found as lend_line finds it, with no host call, and nothing but the
// line's bytes in memory. A line needs the host where its window reaches past the block or its
// first LF has no CR before it. On DOS's read-speed test (1000 instructions a millisecond,
// LINES.COM 23 ticks) this took QELSET.COM from 96 ticks with a host call a line to 59.
[[gnu::noinline]] HeldSearch search_held_lines(const std::uint8_t* at, const std::uint8_t* end, int limit)
{
    if (end - at < LINE_WINDOW)
        return { at, 0, false };
    const std::uint8_t* const last = end - LINE_WINDOW; // the last start whose window is held
    do {
        const std::uint8_t* const line_end = usual_line_end(at, LINE_WINDOW);
        if (!line_end)
            break;
        const char* const text = reinterpret_cast<const char*>(at);
        at = line_end + 2;
        std::uint32_t number = 0;
        if (unobserved_number(text, reinterpret_cast<const char*>(line_end), number) && low_cell(number) < limit)
            return { at, low_cell(number), true };
    } while (at <= last);
    return { at, 0, false };
}

// The next number below limit, each line read and judged as NEXT_NUMBER does; 0 once a read has
// failed. The marker search runs here once a line of the file, so a skipped number costs no
// return to a caller. Where the host lends the block it holds, its lines are judged there, the
// rest given back, and a line costs a host call only where it needs one; elsewhere a line costs
// one host call (READ_TEXT_LINE, with the host's answer kept in the buffer only where it is
// looked at). Everything else (an observer, the end of the lines, an unusual word) is a call
// away, so that the loops stay small on every build.
[[gnu::noinline]] Cell next_number_below(SettingsReader& reader, int limit)
{
    LineBuffer line;
    if (reader.observer || reader.READ_FAILED) [[unlikely]]
        return looked_at_number_below(reader, line, limit);
    Cell found = 0;
    const std::uint8_t* block = nullptr;
    int held = reader.files.lend_held(reader.SETTINGS_HANDLE, block);
    // One place where a line is lent, so that a build optimised across the program can put the
    // host's lending inline there.
    for (;;) {
        if (held > 0) {
            const std::uint8_t* const end = block + held;
            const HeldSearch search = search_held_lines(block, end, limit);
            if (search.stop != end)
                reader.files.SEEK_FILE(
                    reader.SETTINGS_HANDLE, static_cast<std::int32_t>(search.stop - end), FROM_CURRENT);
            if (search.ends)
                return search.found;
        }
        if (lent_line_ends_search(reader, line, limit, found))
            return found;
        if (held >= 0)
            held = reader.files.lend_held(reader.SETTINGS_HANDLE, block);
    }
}

// Above every value a cell holds.
constexpr int ANY_NUMBER = 1 << 16;

SectionRead read_section(SettingsReader& reader, int section, Cell* list, std::size_t count)
{
    reader.section = section;
    reader.in_values = false;
    reader.values_found = 0;
    next_number_below(reader, 0);
    if (reader.READ_FAILED)
        return SectionRead::MarkerNotFound;
    reader.in_values = true;
    // Nothing is tested between the values: after a failure they are garbage, and the next
    // marker search (or the caller, after the last section) reports it.
    for (std::size_t k = 0; k < count; ++k) {
        reader.values_found = static_cast<int>(k);
        list[k] = next_number_below(reader, ANY_NUMBER);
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
    if (reader.observer) {
        ++reader.next_line_number;
        reader.next_offset += line.bytes[0] + 2u;
    }
    return line.text();
}

Cell NEXT_NUMBER(SettingsReader& reader) { return next_number_below(reader, ANY_NUMBER); }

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
