// The observer that turns the reader's account of each line into warnings and errors, and the
// job run under it on a file open on the host.
#include "qel/settings_check.h"

#include "control/go.h"
#include "control/messages.h"
#include "qel/byte_scan.h"
#include "qel/job_files.h"
#include "qel/look_alike.h"
#include "qel/number_look.h"
#include "qel/read_stop.h"
#include "qel/utf8.h"
#include "settings/number.h"
#include "settings/remaining_lines.h"
#include "table/table_writer.h"

#include <algorithm>
#include <optional>
#include <string>

namespace qel::tool {

namespace {

enum class Phase { Sections, AfterEnd };

std::string value_place(const LineEvent& event)
{
    return "value " + std::to_string(event.index) + " of section " + std::to_string(event.section);
}

// Reads on from where the reader stopped, to the line's CR LF. A file of one endless line, such
// as a device, is read no further than this.
constexpr std::uint64_t READ_ON_LIMIT = std::uint64_t { 1 } << 20;

LineLength measure_line(FileServices& files, int handle, std::string_view block)
{
    std::uint64_t seen = block.size();
    bool after_cr = !block.empty() && block.back() == '\r';
    std::uint8_t chunk[4096];
    while (seen < READ_ON_LIMIT) {
        const int got = files.READ_FILE(handle, chunk, static_cast<int>(sizeof chunk));
        if (got <= 0)
            return { seen, false, false };
        for (int at = 0; at < got; ++at, ++seen) {
            if (after_cr && chunk[at] == '\n')
                return { seen - 1, true, false };
            after_cr = chunk[at] == '\r';
        }
    }
    return { seen, false, true };
}

class CheckingObserver final : public SettingsObserver {
public:
    CheckingObserver(
        std::string_view file_name, DiagnosticSink& sink, ValueOrigins& origins, JobFiles& files, LinesHeard heard)
        : file_name_(file_name)
        , sink_(sink)
        , origins_(origins)
        , files_(files)
        , heard_(heard)
    {
    }

    // No check has anything to say about a quiet line: each looks for a byte outside plain ASCII,
    // a word that starts as a number does, or a number where none is read.
    bool hears_quiet_lines() const override { return heard_ == LinesHeard::Every; }

    Phase phase = Phase::Sections;
    SectionHistory history;

    void line_read(const LineEvent& event) override
    {
        line_ = event.text;
        if (phase == Phase::Sections)
            stray_line_end(event);
        switch (event.use) {
        case LineUse::Text:
            return text_line(event);
        case LineUse::SkippedNumber:
            if (event.section > 1)
                ignored(event,
                    "between section " + std::to_string(event.section - 1) + " and section "
                        + std::to_string(event.section) + " is ignored: only a negative number opens a section");
            return;
        case LineUse::AfterEnd:
            ignored(event, "after the last value of section 3 is ignored");
            return;
        case LineUse::Marker:
            history.opened_at[event.section] = event.line_number;
            wrapped(event, "marker");
            decimal_point(event);
            return;
        case LineUse::Value:
            return value_line(event);
        }
    }

    void reading_stopped(const ReadStop& read_stop) override
    {
        if (phase == Phase::AfterEnd)
            return; // the job never reads this far, so nothing here can make it fail
        files_.find_refusal();
        if (!files_.read_error.empty())
            return; // the file is unreadable, which is said instead
        line_ = read_stop.block.substr(0, read_stop.block.find_first_of("\r\n"));
        // Right after the read that failed, so that reading on starts just past its block.
        add(explain_stop(
            read_stop, history, [&] { return measure_line(files_, files_.handle(), read_stop.block); }));
    }

    void add(Diagnostic diagnostic)
    {
        diagnostic.file = std::string(file_name_);
        diagnostic.character_column = character_column(line_, diagnostic.column);
        sink_.add(std::move(diagnostic));
    }

private:
    static int column_of(const LineEvent& event)
    {
        return event.token.empty() ? 1 : static_cast<int>(event.token.data() - event.text.data()) + 1;
    }

    void warn(const LineEvent& event, std::string text, const NamedCheck& check)
    {
        add(raised(check, event.line_number, column_of(event), std::move(text)));
    }

    // A CR or LF that is not part of a CR LF is an ordinary byte: two lines read as one.
    void stray_line_end(const LineEvent& event)
    {
        if (!has_line_end_byte(event.text))
            return;
        const std::size_t at = std::min(event.text.find('\r'), event.text.find('\n'));
        const char* what = event.text[at] == '\n' ? "LF" : "CR";
        add(raised(named_check(STRAY_LINE_END), event.line_number, static_cast<int>(at) + 1,
            std::string("this ") + what
                + " is not part of a CR LF: the compiler reads on to the next CR LF as one line"));
    }

    void text_line(const LineEvent& event)
    {
        if (phase == Phase::AfterEnd)
            return;
        // Every look-alike starts with a byte above ASCII; most tokens have none.
        if (has_high_byte(event.token) && look_alike(event))
            return;
        if (!looks_like_number(event.token))
            return;
        warn(event, quoted(event.token) + " looks like a number but is read as text: the line is skipped",
            named_check(NUMBER_AS_TEXT));
    }

    // A number written with a character that only looks like the ASCII one: the line is skipped.
    bool look_alike(const LineEvent& event)
    {
        const std::optional<LookAlike> found = find_look_alike(event.token);
        if (!found)
            return false;
        const bool marker = static_cast<Cell>(low_cell(found->number)) < 0;
        std::string text = quoted(event.token) + " is read as text and the line is skipped: it holds "
            + std::string(found->name) + " where the compiler needs " + std::string(found->ascii_meant);
        if (marker && history.look_alike_marker_line == 0) {
            history.look_alike_marker_line = event.line_number;
            history.look_alike_name = found->name;
        }
        const int column = static_cast<int>(event.token.data() - event.text.data() + found->at) + 1;
        add(raised(named_check(LOOK_ALIKE), event.line_number, column, std::move(text)));
        return true;
    }

    void ignored(const LineEvent& event, const std::string& why)
    {
        if (!event.token.empty())
            warn(event, "number " + quoted(event.token) + " " + why, named_check(IGNORED_NUMBER));
    }

    void wrapped(const LineEvent& event, std::string_view what)
    {
        const auto whole = static_cast<std::int32_t>(event.number);
        if (whole == event.value)
            return;
        warn(event,
            std::string(what) + " " + quoted(event.token)
                + " is outside -32768..32767 and wraps to 16 bits: it reads as " + std::to_string(event.value),
            named_check(WRAP));
    }

    void decimal_point(const LineEvent& event)
    {
        if (event.token.find('.') == std::string_view::npos)
            return;
        warn(event,
            quoted(event.token) + " reads as " + std::to_string(event.value)
                + ": the point does not scale the number",
            named_check(DECIMAL_POINT));
    }

    void value_line(const LineEvent& event)
    {
        history.last_value_at[event.section] = event.line_number;
        origins_.at(static_cast<std::size_t>(event.section)).at(static_cast<std::size_t>(event.index))
            = { event.line_number, column_of(event) };
        if (event.token.empty()) {
            const char* kind = event.text.empty() ? "empty" : "blank";
            warn(event, std::string(kind) + " line is taken as the number 0, " + value_place(event),
                named_check(BLANK_VALUE));
            return;
        }
        wrapped(event, "number");
        decimal_point(event);
        if (event.value >= 0 && event.value <= 255)
            return;
        std::string text = "value " + std::to_string(event.value) + " (" + value_place(event)
            + ") is outside 0..255: the table gets the byte " + std::to_string(event.value & 0xFF);
        if (event.value < 0) {
            text += "; inside a section a negative number is a value, not a marker";
            if (history.negative_value_line == 0) {
                history.negative_value_line = event.line_number;
                history.negative_value_section = event.section;
            }
        }
        warn(event, std::move(text), named_check(BYTE_RANGE));
    }

    std::string_view file_name_;
    std::string_view line_; // the line being looked at, for columns counted in characters
    DiagnosticSink& sink_;
    ValueOrigins& origins_;
    JobFiles& files_;
    LinesHeard heard_;
};

// The job's banner and result message: the tool says what happened in its own words.
class SilentConsole final : public ConsoleDevice {
public:
    void write_bytes(int /*handle*/, const std::uint8_t* /*bytes*/, std::size_t /*count*/) override { }
};

} // namespace

CompiledSettings compile_settings(
    std::string_view file_name, JobFiles& files, DiagnosticSink& sink, LinesHeard heard)
{
    CompiledSettings compiled;
    CheckingObserver observer(file_name, sink, compiled.origins, files, heard);
    SilentConsole console;
    Job job(files, console, &observer);
    NUMBER_BASE = 10;
    const Outcome outcome = GO(job);
    if (outcome == Outcome::Updated) {
        compiled.table = files.table;
        compiled.lists = job.lists;
        observer.phase = Phase::AfterEnd;
        read_remaining_lines(job.settings);
    }
    // A refused read moves nothing, so every read after it is made at the same place: a refusal
    // anywhere is found again where the reading ended.
    files.find_refusal();
    compiled.read_error = files.read_error;
    if (!compiled.read_error.empty())
        compiled.table.reset();
    return compiled;
}

CompiledSettings compile_settings(
    std::string_view file_name, HostFiles& files, int handle, DiagnosticSink& sink, LinesHeard heard)
{
    InputFiles<HostFiles> job_files(files, handle);
    return compile_settings(file_name, job_files, sink, heard);
}

} // namespace qel::tool
