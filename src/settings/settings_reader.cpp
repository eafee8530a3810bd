// Reading the settings file. A line counts by its first token alone: text is skipped everywhere,
// a negative number opens the section sought, and inside a section every number line is a value.
#include "settings/settings_reader.h"

#include "settings/line_judge.h"
#include "settings/line_reader.h"
#include "settings/number.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace qel {

namespace {

using namespace line_judge;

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

// Above every value a cell holds.
constexpr int ANY_NUMBER = 1 << 16;

// What a section's reading takes: its marker, the first number below 0, and then its values, every
// number below ANY_NUMBER, stored from list[taken] on until count are. The reader's in_values tells
// which is sought.
struct Taking {
    int limit;
    Cell* list;
    std::size_t taken;
    std::size_t count;
};

// The marker found: its values are taken from the next line on.
void open_values(SettingsReader& reader, Taking& taking)
{
    reader.in_values = true;
    taking.limit = ANY_NUMBER;
}

// The values of a section from the held bytes at at on: a run of value lines in their usual form
// told at once (see quick_value_line), then the next line the usual way, and so on. Where
// QUICK_VALUE_LINES holds and the digits are decimal. Every number is a value, so none is tested
// against a limit, and the list is filled through locals: through the taking, with the limit's
// test, the example's run took 100 user instructions more.
HeldStop take_held_values(SettingsReader& reader, const std::uint8_t* at, const std::uint8_t* end, Taking& taking)
{
    Cell* out = taking.list + taking.taken;
    Cell* const last = taking.list + taking.count;
    for (;;) {
        std::uint32_t number = 0;
        int length = 0;
        // A usual value line is eight bytes at most, so as many lines as eight bytes go into what
        // is held from at (and the list has room for) are told with no test of either: with both
        // tested on every line, the example's run took 89 user instructions more.
        for (auto lines = std::min<std::ptrdiff_t>(last - out, (end - at) / 8);
             lines > 0 && (length = quick_value_line(at, number)) >= 0; --lines) {
            *out++ = low_cell(number);
            at += length + 2;
        }
        // Then one at a time, both tested, unless a line of another form ended the run above.
        for (; length >= 0 && out != last && end - at >= 8 && (length = quick_value_line(at, number)) >= 0;) {
            *out++ = low_cell(number);
            at += length + 2;
        }
        if (out == last)
            break;
        const HeldStop next = pass_held_lines<false>(
            reader, at, end, [&out](const char* text, const char* line_end, std::uint32_t& value) {
                if (!unobserved_number(text, line_end, value))
                    return Verdict::Pass;
                *out++ = low_cell(value);
                return Verdict::Take; // back to the values told at once
            });
        at = next.stop;
        if (!next.ends || out == last)
            break;
    }
    taking.taken = static_cast<std::size_t>(out - taking.list);
    return { at, out == last };
}

// Whether the held line at search.stop is a marker in its usual form, a minus and up to six digits
// and its CR LF, with search moved past it where it is. Where the search begins, so that the other
// lines pay nothing for it: the second and third sections' markers stand there, just after the
// values before them. The general pass took the example's run 110 user instructions more.
[[gnu::always_inline]] inline bool quick_marker_line(HeldStop& search, const std::uint8_t* end, int limit)
{
    const std::uint8_t* const at = search.stop;
    std::uint32_t number = 0;
    if (end - at < 9 || *at != '-')
        return false;
    const int length = quick_value_line(at + 1, number);
    if (length <= 0 || low_cell(0u - number) >= limit)
        return false;
    search = { at + 1 + length + 2, true };
    return true;
}

// The held lines from at on up to the section's marker, the first number below the taking's
// limit, or on DOS up to its last value (one judge for marker and values).
[[gnu::always_inline]] inline HeldStop pass_numbers_below(
    SettingsReader& reader, const std::uint8_t* at, const std::uint8_t* end, Taking& taking)
{
    // The limit in a local of the judge's own: read through the taking on every line, the program
    // took 18 % more time on 100 MB of numbers before the first marker (139 ms to 166).
    const int limit = taking.limit;
    return pass_held_lines<false>(
        reader, at, end, [limit, &taking](const char* text, const char* line_end, std::uint32_t& number) {
            if (!unobserved_number(text, line_end, number) || low_cell(number) >= limit)
                return Verdict::Pass;
            if (limit <= 0) [[unlikely]]
                return Verdict::Take; // the marker
            taking.list[taking.taken++] = low_cell(number);
            return taking.taken == taking.count ? Verdict::Take : Verdict::Pass;
        });
}

// Where the build is for speed, the pass has a function of its own at the start of a cache line,
// so that its loop lies the same way whatever code comes before it. Inline in take_numbers, with
// the same user instructions a line, the program took 131 ms on 100 MB of lines of 8 blanks
// against 98 (medians of alternating runs), and earlier builds from 94 to 145 as code elsewhere
// changed. A build for size keeps it inline: on its own, the DOS read-speed test took 62 ticks
// with clang++ against 59 (LINES.COM 23).
#if defined(__OPTIMIZE_SIZE__)
constexpr bool PASS_ON_ITS_OWN = false;
#else
constexpr bool PASS_ON_ITS_OWN = true;
#endif

[[maybe_unused, gnu::noinline, gnu::aligned(64)]] HeldStop pass_numbers_below_on_its_own(
    SettingsReader& reader, const std::uint8_t* at, const std::uint8_t* end, Taking& taking)
{
    return pass_numbers_below(reader, at, end, taking);
}

// The held lines up to the section's last value, with the position moved past the lines judged;
// true once its values are taken. One judge for marker and values, so that DOS's program holds
// the pass once: a second copy for the values made QELSET.COM 750 bytes longer with clang++.
// Elsewhere the values may have a pass of their own (take_held_values). Marker and values in one
// call, not a call each: the example's run took 300 user instructions more with a host call for
// the held bytes and a move of the position between them. Inline in its one caller: as a call of
// its own, it cost the example's run 66 user instructions more, and the DOS read-speed test took
// 60 ticks with clang++ against 59 (LINES.COM 23).
bool take_held_numbers(SettingsReader& reader, const std::uint8_t* block, int held, Taking& taking)
{
    const std::uint8_t* const end = block + held;
    HeldStop search { block, false };
    for (;;) {
        if (QUICK_VALUE_LINES && NUMBER_BASE == 10) {
            if (reader.in_values) {
                search = take_held_values(reader, search.stop, end, taking);
                break;
            }
            if (quick_marker_line(search, end, taking.limit)) {
                open_values(reader, taking);
                continue;
            }
        }
        if constexpr (PASS_ON_ITS_OWN)
            search = pass_numbers_below_on_its_own(reader, search.stop, end, taking);
        else
            search = pass_numbers_below(reader, search.stop, end, taking);
        if (!search.ends || reader.in_values)
            break;
        open_values(reader, taking); // the marker found: a pass for the values follows
        // On DOS the values are the next call's: with the loop, the read-speed test took 58 ticks
        // with g++ against 57 (LINES.COM 23).
        if constexpr (!QUICK_VALUE_LINES)
            break;
    }
    if (search.stop != block)
        reader.files.SEEK_FILE(
            reader.SETTINGS_HANDLE, static_cast<std::int32_t>(search.stop - block), FROM_CURRENT);
    return taking.taken == taking.count;
}

// The next number below limit where every line is looked at: with an observer, or once a read
// has failed.
// An observer that hears no quiet lines is spared them: told of each, qel check took 537 user
// instructions a line on comment lines where the program took 106, and 3.7 times its wall time
// on 100 MB of empty lines.
[[gnu::noinline]] Cell looked_at_number_below(SettingsReader& reader, LineBuffer& line, int limit)
{
    const bool skips_quiet = reader.observer && !reader.observer->hears_quiet_lines();
    for (;;) {
        const LentLine lent = reader.files.lend_line(reader.SETTINGS_HANDLE, line.bytes + 1, LINE_WINDOW);
        if (skips_quiet && lent.line_end >= 0 && !reader.READ_FAILED
            && reader.observer->spares_quiet_lines(reader, lent, limit))
            continue;
        const std::optional<Cell> seen = observed_line(reader, line, lent);
        if (seen && (*seen < limit || reader.READ_FAILED))
            return *seen;
    }
}

// One line lent by the host and judged as take_numbers does: true once the search is over,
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

// The section's marker and values where every line is looked at: with an observer, or once a
// read has failed, when each value left is 0 after one more attempt to read.
[[gnu::noinline]] void looked_at_numbers(SettingsReader& reader, LineBuffer& line, Taking& taking)
{
    if (!reader.in_values) {
        looked_at_number_below(reader, line, taking.limit);
        if (reader.READ_FAILED)
            return;
        open_values(reader, taking);
    }
    for (; taking.taken < taking.count; ++taking.taken) {
        reader.values_found = static_cast<int>(taking.taken);
        taking.list[taking.taken] = looked_at_number_below(reader, line, taking.limit);
    }
}

// A section's marker and then its values, each line read and judged.
// The search runs here once a line of the file, so a skipped line costs no return to a caller.
// Where the host lends the bytes it holds, their lines are judged there and the position moved
// once over those judged; a line costs a host call (lend_line, with the host's answer kept in the
// buffer only where it is looked at) only where the block pass leaves it, or on every line where
// the host holds none. Everything else (an observer, the end of the lines, an unusual word) is a
// call away, so that the loops stay small on every build. One place where a line is lent, in
// line in the one flattened call a section, so that the host's lend_line stays inline: without,
// the run on the example took 770 more instructions. Values were once taken a call each, a host
// call a line, which cost the example's run 130 user instructions a line, 47 of its 53.
[[gnu::always_inline]] inline void take_numbers(SettingsReader& reader, Taking& taking)
{
    LineBuffer line;
    if (reader.observer || reader.READ_FAILED) [[unlikely]]
        return looked_at_numbers(reader, line, taking);
    const std::uint8_t* block = nullptr;
    int held = -1;
    if (reader.passes_blocks) {
        held = reader.files.lend_held(reader.SETTINGS_HANDLE, LINE_WINDOW, block);
        reader.passes_blocks = held >= 0; // a host that holds none of its own is asked no more
    }
    for (;;) {
        if (held > 0 && take_held_numbers(reader, block, held, taking))
            return;
        Cell found = 0;
        if (lent_line_ends_search(reader, line, taking.limit, found)) {
            if (!reader.in_values) {
                if (reader.READ_FAILED) [[unlikely]]
                    return; // the marker not found
                open_values(reader, taking);
            } else {
                taking.list[taking.taken++] = found;
                if (taking.taken == taking.count)
                    return;
                if (reader.READ_FAILED) [[unlikely]]
                    return looked_at_numbers(reader, line, taking); // the values left, 0 each
            }
        }
        if (held >= 0)
            held = reader.files.lend_held(reader.SETTINGS_HANDLE, LINE_WINDOW, block);
    }
}

// One call a section, which the READ_SECTION routines end with: with the section's set-up and its
// result outside it, the example's run took 20 user instructions more.
[[gnu::noinline, gnu::flatten]] SectionRead read_section(
    SettingsReader& reader, int section, Cell* list, std::size_t count)
{
    reader.section = section;
    reader.in_values = false;
    reader.values_found = 0;
    // Nothing is tested between the values: after a failure they are garbage, and the next
    // marker search (or the caller, after the last section) reports it.
    Taking taking { 0, list, 0, count };
    take_numbers(reader, taking);
    return reader.in_values ? SectionRead::Read : SectionRead::MarkerNotFound;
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
