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
    at = past_blanks(at, end);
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

// What the block pass makes of a line: passed over, the line that ends the pass (its number
// taken, the position just past it), or a line left to the usual path.
enum class Verdict : std::uint8_t { Pass, Take, Leave };

// Where a block pass stopped: just past the line taken when ends, else at the first line left.
struct HeldStop {
    const std::uint8_t* stop;
    Cell found;
    bool ends;
};

// The one block pass: the lines of the bytes the host holds, from at to end, each found as
// lend_line finds it while its whole window is held, with no host call and nothing but the line's
// bytes in memory, judged by judge(text, line_end, number) and counted where an observer is told
// of the rest. A line needs the host where its window reaches past the held bytes or the search
// for its end leaves it (see held_line_end). On DOS's read-speed test (1000 instructions a
// millisecond, LINES.COM 23 ticks) this took QELSET.COM from 96 ticks with a host call a line to
// 59; on 100 MB files line by line took 1.17 times the least-work line finder's time on empty
// lines, 1.64 on lines of 8 blanks and 1.65 on numbers before the first marker, and qel check,
// told of the lines it hears, 1.55, 1.31 and 1.95 times the program's once the quiet lines were
// passed so.
template <bool Counted, typename Judge>
[[gnu::always_inline]] inline HeldStop pass_held_lines(
    SettingsReader& reader, const std::uint8_t* at, const std::uint8_t* end, Judge judge)
{
    if (end - at < LINE_WINDOW)
        return { at, 0, false };
    const std::uint8_t* const last = end - LINE_WINDOW; // the last start whose window is held
    do {
        const std::uint8_t* const line_end = held_line_end(at, LINE_WINDOW);
        if (!line_end)
            break;
        std::uint32_t number = 0;
        const Verdict verdict
            = judge(reinterpret_cast<const char*>(at), reinterpret_cast<const char*>(line_end), number);
        if (verdict == Verdict::Leave)
            break;
        if (Counted)
            count_line(reader, static_cast<int>(line_end - at));
        at = line_end + 2;
        if (verdict == Verdict::Take)
            return { at, low_cell(number), true };
    } while (at <= last);
    return { at, 0, false };
}

// The held lines up to the first number below limit, which is taken.
[[gnu::noinline]] HeldStop search_held_lines(SettingsReader& reader, const std::uint8_t* at, int held, int limit)
{
    return pass_held_lines<false>(
        reader, at, at + held, [limit](const char* text, const char* end, std::uint32_t& number) {
            return unobserved_number(text, end, number) && low_cell(number) < limit ? Verdict::Take
                                                                                    : Verdict::Pass;
        });
}

// The quiet lines where the number below limit is sought, for an observer that does not hear
// them, passed over every block the host lends until a line is left to the usual path.
[[gnu::noinline]] void pass_quiet_lines(SettingsReader& reader, int limit)
{
    for (;;) {
        const std::uint8_t* block = nullptr;
        const int held = reader.files.lend_held(reader.SETTINGS_HANDLE, LINE_WINDOW, block);
        if (held < 0)
            reader.passes_blocks = false; // the host holds none of its own: line by line from here
        if (held <= 0)
            return;
        const HeldStop stop = pass_held_lines<true>(reader, block, block + held,
            [&reader, limit, block, held](const char* text, const char* end, std::uint32_t&) {
                const auto* const at = reinterpret_cast<const std::uint8_t*>(text);
                const LentLine line { at, static_cast<int>(block + held - at), static_cast<int>(end - text) };
                return is_quiet_line(reader, line, limit) ? Verdict::Pass : Verdict::Leave;
            });
        if (stop.stop == block)
            return;
        reader.files.SEEK_FILE(reader.SETTINGS_HANDLE, static_cast<std::int32_t>(stop.stop - block), FROM_CURRENT);
    }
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

// The next number below limit, each line read and judged; 0 once a read has failed. The marker
// search runs here once a line of the file, so a skipped number costs no return to a caller.
// Where the host lends the bytes it holds, their lines are judged there and the position moved
// once over those judged; a line costs a host call (lend_line, with the host's answer kept in the
// buffer only where it is looked at) only where the block pass leaves it, or on every line where
// the host holds none. Everything else (an observer, the end of the lines, an unusual word) is a
// call away, so that the loops stay small on every build. One place where a line is lent, and
// flattened, so that the host's lend_line stays inline: without, the run on the example took 770
// more instructions.
[[gnu::noinline, gnu::flatten]] Cell next_number_below(SettingsReader& reader, int limit)
{
    LineBuffer line;
    if (reader.observer || reader.READ_FAILED) [[unlikely]]
        return looked_at_number_below(reader, line, limit);
    Cell found = 0;
    const std::uint8_t* block = nullptr;
    int held = reader.files.lend_held(reader.SETTINGS_HANDLE, LINE_WINDOW, block);
    for (;;) {
        if (held > 0) {
            const HeldStop search = search_held_lines(reader, block, held, limit);
            if (search.stop != block)
                reader.files.SEEK_FILE(
                    reader.SETTINGS_HANDLE, static_cast<std::int32_t>(search.stop - block), FROM_CURRENT);
            if (search.ends)
                return search.found;
        }
        if (lent_line_ends_search(reader, line, limit, found))
            return found;
        if (held >= 0)
            held = reader.files.lend_held(reader.SETTINGS_HANDLE, LINE_WINDOW, block);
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
