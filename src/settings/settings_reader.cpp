// Reading the settings file. A line counts by its first token alone: text is skipped everywhere,
// a negative number opens the section sought, and inside a section every number line is a value.
#include "settings/settings_reader.h"

#include "platform/plain_text.h"
#include "settings/line_reader.h"
#include "settings/number.h"

#include <cstddef>
#include <cstring>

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
// FIRST_TOKEN and TEXT_TO_INTEGER give it, or false for a text line. Rare, so kept out of the
// per-line path.
[[gnu::noinline]] bool converted_number(const char* start, const char* end, std::uint32_t& number)
{
    const Conversion conversion
        = TEXT_TO_INTEGER(FIRST_TOKEN({ start, static_cast<std::size_t>(end - start) }, ' '));
    number = conversion.value;
    return conversion.ok;
}

// The first byte of a line found, the text from at to end, that is not a blank: its CR where
// there is none. A word of blanks at a time while one fits before the CR: lines of 8 blanks took
// 1.64 times the least-work line finder's time with the blanks passed one by one.
[[gnu::always_inline]] inline const char* past_blanks(const char* at, const char* end)
{
    if (*at == ' ') {
        using Word = std::size_t;
        constexpr Word BLANKS = ~Word { 0 } / 0xFF * ' ';
        for (Word word = 0; end - at >= static_cast<std::ptrdiff_t>(sizeof word); at += sizeof word) {
            std::memcpy(&word, at, sizeof word);
            if (word != BLANKS)
                break;
        }
        while (*at == ' ')
            ++at;
    }
    return at;
}

// The number of a line found, the text from at to end, as FIRST_TOKEN and TEXT_TO_INTEGER give
// it where no observer needs the token: false for a text line. The usual lines are each judged in
// one pass: a comment's first word starts with a character no number starts with, and a value is
// decimal digits up to a blank or the end. The CR at end, which every line found has, stops each
// scan, so that none counts the bytes left.
[[gnu::always_inline]] inline bool unobserved_number(const char* at, const char* end, std::uint32_t& number)
{
    at = past_blanks(at, end);
    if (at != end && !can_start_number(*at))
        return false;
    const char* const start = at;
    if (NUMBER_BASE == 10) {
        std::uint32_t value = 0;
        for (;; ++at) {
            const auto digit = static_cast<std::uint32_t>(static_cast<unsigned char>(*at)) - '0';
            if (digit > 9)
                break;
            value = value * 10 + digit; // modulo 2^32, as the conversion wraps
        }
        if (at == end || *at == ' ') {
            number = value;
            return true;
        }
    }
    return converted_number(start, end, number);
}

// The line count and offset the observer's events carry, kept only while there is one: a line
// of length bytes and its CR LF read.
[[gnu::always_inline]] inline void count_line(SettingsReader& reader, int length)
{
    if (reader.observer) {
        ++reader.next_line_number;
        reader.next_offset += static_cast<std::uint32_t>(length) + 2u;
    }
}

// The one account of a line read with an observer or after a failed read: the failure, told once,
// and the line counted. Gives the line's text, or nothing when no line was found.
std::optional<std::string_view> take_line(SettingsReader& reader, const LineBuffer& line, LineRead read)
{
    if (!read.found) {
        if (reader.observer && !reader.READ_FAILED)
            observe_stop(reader, line, read.block_length);
        reader.READ_FAILED = TRUE_FLAG;
        return std::nullopt;
    }
    count_line(reader, line.bytes[0]);
    return line.text();
}

// A line read with an observer or after a failed read, or the read that found none: the line
// taken, then its number. Gives nothing for a text line, which the caller skips.
[[gnu::noinline]] std::optional<Cell> observed_line(SettingsReader& reader, LineBuffer& line, LentLine lent)
{
    const std::optional<std::string_view> text = take_line(reader, line, take_lent_line(line, lent));
    if (!text || reader.READ_FAILED)
        return 0; // never used: the run ends with the failure report before the lists are read
    const std::string_view token = FIRST_TOKEN(*text, ' ');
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

// Whether a line found is quiet (see SettingsObserver::hears_quiet_lines) where the number below
// limit is sought, judged as the unobserved path judges it and then by its bytes. A plain
// comment, the usual quiet line, is known by its first character and one test of its bytes
// (qel check: 218 instructions a comment line, 269 with a conversion and a walk over its blanks).
bool is_quiet_line(const SettingsReader& reader, const LentLine& lent, int limit)
{
    const char* const text = reinterpret_cast<const char*>(lent.block);
    const char* const end = text + lent.line_end;
    const char* const first = past_blanks(text, end);
    if (first == end)
        return limit <= 0; // the number 0: skipped where a marker is sought, else a value
    const bool plain = is_plain_text(lent.block, lent.line_end, lent.length);
    if (!can_start_number(*first))
        return plain;
    std::uint32_t number = 0;
    if (!unobserved_number(first, end, number))
        return plain && *first >= 'A'; // a word of A-F or H that is no number
    return low_cell(number) >= limit && plain && reader.section == 1;
}

// Passes the lines that passes(line) judges skipped a block at a time, where the host lends the
// bytes it holds: each line is found by its CR LF within a window from its start, as line by line,
// counted where an observer is told of the rest, and the position is moved once, to the first line left to the
// usual path. On 100 MB files line by line took 1.17 times the least-work line finder's time on empty lines, 1.64
// on lines of 8 blanks and 1.65 on numbers before the first marker; qel check, told of the lines it
// hears, 1.55, 1.31 and 1.95 times the program's once the program passed them so.
template <bool Counted, typename Judge> void pass_lines(SettingsReader& reader, Judge passes)
{
    for (;;) {
        const std::uint8_t* block = nullptr;
        const int held = reader.files.lend_held(reader.SETTINGS_HANDLE, LINE_WINDOW, block);
        if (held <= 0) {
            reader.passes_blocks = false; // nothing held, now or later: line by line from here
            return;
        }
        int at = 0;
        for (;;) {
            const int window = held - at < LINE_WINDOW ? held - at : LINE_WINDOW;
            const int line_end = find_line_end(block + at, window);
            if (line_end < 0 || !passes(LentLine { block + at, held - at, line_end }))
                break;
            if (Counted)
                count_line(reader, line_end);
            at += line_end + 2;
        }
        if (at == 0)
            return;
        reader.files.SEEK_FILE(reader.SETTINGS_HANDLE, at, FROM_CURRENT);
    }
}

// The lines a marker search skips: text, and numbers that are not negative. Blank lines and
// comments are known by their first byte; a number is converted.
[[gnu::noinline]] void pass_skipped_lines(SettingsReader& reader)
{
    pass_lines<false>(reader, [](const LentLine& line) {
        const char* const text = reinterpret_cast<const char*>(line.block);
        const char* const end = text + line.line_end;
        const char* const first = past_blanks(text, end);
        std::uint32_t number = 0;
        return first == end || !can_start_number(*first) || !unobserved_number(first, end, number)
            || low_cell(number) >= 0;
    });
}

// The quiet lines where the number below limit is sought, for an observer that does not hear them.
[[gnu::noinline]] void pass_quiet_lines(SettingsReader& reader, int limit)
{
    pass_lines<true>(reader, [&](const LentLine& line) { return is_quiet_line(reader, line, limit); });
}

// next_number_below where every line is looked at: with an observer, or once a read has failed.
// An observer that hears no quiet lines is spared them: told of each, qel check took 537 user
// instructions a line on comment lines where the program took 106, and 3.7 times its wall time
// on 100 MB of empty lines.
[[gnu::noinline]] Cell looked_at_number_below(SettingsReader& reader, LineBuffer& line, int limit)
{
    const bool skips_quiet = reader.observer && !reader.observer->hears_quiet_lines();
    for (;;) {
        const LentLine lent = reader.files.lend_line(reader.SETTINGS_HANDLE, line.bytes + 1, LINE_WINDOW);
        if (skips_quiet && lent.line_end >= 0 && !reader.READ_FAILED && is_quiet_line(reader, lent, limit)) {
            count_line(reader, lent.line_end);
            if (reader.passes_blocks)
                pass_quiet_lines(reader, limit);
            continue;
        }
        const std::optional<Cell> seen = observed_line(reader, line, lent);
        if (seen && (*seen < limit || reader.READ_FAILED))
            return *seen;
    }
}

// The next number below limit, each line read and judged; 0 once a read has failed. The marker
// search runs here once a line of the file, so a skipped number costs no return to a caller. A
// line costs one host call (lend_line, with the host's answer kept in the buffer only where it is
// looked at) and is judged inline; everything else (an observer, the end of the lines, an unusual
// word) is a call away, so that the loop stays small on every build. Flattened, so that the host's
// lend_line stays inline beside the call to the block pass: without, the run on the example took
// 770 more instructions.
[[gnu::noinline, gnu::flatten]] Cell next_number_below(SettingsReader& reader, int limit)
{
    LineBuffer line;
    if (reader.observer || reader.READ_FAILED) [[unlikely]]
        return looked_at_number_below(reader, line, limit);
    for (;;) {
        const LentLine lent = reader.files.lend_line(reader.SETTINGS_HANDLE, line.bytes + 1, LINE_WINDOW);
        if (lent.line_end < 0) [[unlikely]] {
            observed_line(reader, line, lent); // the failure, kept as any line not found is
            return 0;
        }
        const char* const text = reinterpret_cast<const char*>(lent.block);
        std::uint32_t number = 0;
        if (unobserved_number(text, text + lent.line_end, number) && low_cell(number) < limit)
            return low_cell(number);
        if (limit == 0 && reader.passes_blocks)
            pass_skipped_lines(reader);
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
    return take_line(reader, line, READ_TEXT_LINE(reader.files, reader.SETTINGS_HANDLE, line));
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
