// What the settings reader can tell an onlooker about each line it reads and why it stopped.
#pragma once

#include "common/cell.h"

#include <cstdint>
#include <string_view>

namespace qel {

enum class LineUse {
    Text,          // the first token is not a number: skipped
    SkippedNumber, // a number that is not negative while a marker is sought: skipped
    Marker,        // a negative number opening the section being sought
    Value,         // stored as the next value of the section
    AfterEnd,      // a number after the last value of the third section, which the job never reads
};

struct LineEvent {
    std::uint32_t line_number; // 1 for the first line of the file
    std::uint64_t offset;      // where the line starts in the file
    std::string_view text;     // the line without its CR LF
    std::string_view token;    // its first blank-delimited token
    LineUse use;
    int section;          // 1 to 3: the section sought or being read
    int index;            // for a Value, the element it was stored in
    std::uint32_t number; // the converted number, for every use but Text
    Cell value;           // its low 16 bits as kept
};

// The first line that could not be read, after which every further read is in vain.
struct ReadStop {
    std::uint32_t line_number; // the line that was wanted
    std::uint64_t offset;      // where it starts
    std::string_view block;    // the bytes read for it (at most the window; empty at the end)
    int section;               // the section sought or being read
    bool in_values;            // false while its marker was sought
    int values_found;          // values of that section stored before the stop
};

struct LentLine;
struct SettingsReader;

// Passes a quiet line where the number below limit is sought, and the quiet lines after it in the
// bytes the host holds, each only counted: false, and nothing passed, where the line is not quiet.
bool pass_quiet_lines(SettingsReader& reader, const LentLine& line, int limit);

// Observers see events in file order. Without one the reader does nothing extra.
class SettingsObserver {
public:
    virtual ~SettingsObserver() = default;
    // False for an observer that has nothing to say about quiet lines: the reader then only counts
    // them, and judges them as it does without an observer. A quiet line holds nothing but blanks
    // and visible ASCII characters (no control byte, no byte above ASCII) and is a text line whose
    // first word starts with none of 0-9 + - . (a plain comment), a blank or empty line while a
    // marker is sought, or a number skipped before the first marker.
    virtual bool hears_quiet_lines() const { return true; }
    // Whether the reader passes the line lent, a quiet line this observer does not hear, and the
    // quiet lines after it. Reached through an observer's table alone, so that a program that
    // makes no observer (the DOS one) links no pass over quiet lines: 900 bytes of QELSET.COM.
    virtual bool spares_quiet_lines(SettingsReader& reader, const LentLine& line, int limit)
    {
        return !hears_quiet_lines() && pass_quiet_lines(reader, line, limit);
    }
    virtual void line_read(const LineEvent& event) = 0;
    virtual void reading_stopped(const ReadStop& stop) = 0;
};

} // namespace qel
