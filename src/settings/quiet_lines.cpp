// The pass over the quiet lines an observer does not hear: each is judged as the unobserved
// path judges it and by its bytes, and only counted, one at a time or over the bytes the host holds.
#include "platform/plain_text.h"
#include "settings/line_judge.h"
#include "settings/observer.h"

namespace qel {

namespace {

using namespace line_judge;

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

// The quiet lines where the number below limit is sought, for an observer that does not hear
// them, passed over every block the host lends until a line is left to the usual path.
[[gnu::noinline]] void pass_held_quiet_lines(SettingsReader& reader, int limit)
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

} // namespace

bool pass_quiet_lines(SettingsReader& reader, const LentLine& line, int limit)
{
    if (!is_quiet_line(reader, line, limit))
        return false;
    count_line(reader, line.line_end);
    if (reader.passes_blocks)
        pass_held_quiet_lines(reader, limit);
    return true;
}

} // namespace qel
