// The observer that turns the reader's account of each line into warnings and errors.
#include "qel/settings_check.h"

#include "control/go.h"
#include "control/messages.h"
#include "platform/memory/memory_files.h"
#include "qel/number_look.h"
#include "qel/read_stop.h"
#include "settings/number.h"
#include "settings/remaining_lines.h"
#include "table/table_writer.h"

#include <string>

namespace qel::tool {

namespace {

enum class Phase { Sections, AfterEnd };

std::string value_place(const LineEvent& event)
{
    return "value " + std::to_string(event.index) + " of section " + std::to_string(event.section);
}

class CheckingObserver final : public SettingsObserver {
public:
    CheckingObserver(std::string_view file_bytes, Report& report)
        : file_bytes_(file_bytes)
        , report_(report)
    {
    }

    Phase phase = Phase::Sections;

    void line_read(const LineEvent& event) override
    {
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
            history_.opened_at[event.section] = event.line_number;
            wrapped(event, "marker");
            decimal_point(event);
            return;
        case LineUse::Value:
            return value_line(event);
        }
    }

    void reading_stopped(const ReadStop& stop) override
    {
        if (phase == Phase::AfterEnd)
            return; // the job never reads this far, so nothing here can make it fail
        report_.push_back(explain_stop(stop, file_bytes_, history_));
    }

private:
    void warn(const LineEvent& event, std::string text, std::string_view name)
    {
        const int column = event.token.empty() ? 1 : static_cast<int>(event.token.data() - event.text.data()) + 1;
        report_.push_back(
            { "", event.line_number, column, Severity::Warning, std::move(text), std::string(name) });
    }

    // A CR or LF that is not part of a CR LF is an ordinary byte: two lines read as one.
    void stray_line_end(const LineEvent& event)
    {
        const std::size_t at = event.text.find_first_of("\r\n");
        if (at == std::string_view::npos)
            return;
        const char* what = event.text[at] == '\n' ? "LF" : "CR";
        report_.push_back({ "", event.line_number, static_cast<int>(at) + 1, Severity::Warning,
            std::string("this ") + what
                + " is not part of a CR LF: the compiler reads on to the next CR LF as one line",
            std::string(STRAY_LINE_END) });
    }

    void text_line(const LineEvent& event)
    {
        if (phase == Phase::AfterEnd || !looks_like_number(event.token))
            return;
        warn(event, quoted(event.token) + " looks like a number but is read as text: the line is skipped",
            NUMBER_AS_TEXT);
    }

    void ignored(const LineEvent& event, const std::string& why)
    {
        if (!event.token.empty())
            warn(event, "number " + quoted(event.token) + " " + why, IGNORED_NUMBER);
    }

    void wrapped(const LineEvent& event, std::string_view what)
    {
        const auto whole = static_cast<std::int32_t>(event.number);
        if (whole == event.value)
            return;
        warn(event,
            std::string(what) + " " + quoted(event.token)
                + " is outside -32768..32767 and wraps to 16 bits: it reads as " + std::to_string(event.value),
            WRAP);
    }

    void decimal_point(const LineEvent& event)
    {
        if (event.token.find('.') == std::string_view::npos)
            return;
        warn(event,
            quoted(event.token) + " reads as " + std::to_string(event.value)
                + ": the point does not scale the number",
            DECIMAL_POINT);
    }

    void value_line(const LineEvent& event)
    {
        history_.last_value_at[event.section] = event.line_number;
        if (event.token.empty()) {
            const char* kind = event.text.empty() ? "empty" : "blank";
            warn(event, std::string(kind) + " line is taken as the number 0, " + value_place(event), BLANK_VALUE);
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
            if (history_.negative_value_line == 0) {
                history_.negative_value_line = event.line_number;
                history_.negative_value_section = event.section;
            }
        }
        warn(event, std::move(text), BYTE_RANGE);
    }

    std::string_view file_bytes_;
    Report& report_;
    SectionHistory history_;
};

} // namespace

SettingsCheck check_settings(std::string_view file_name, std::string_view bytes)
{
    SettingsCheck check;
    CheckingObserver observer(bytes, check.diagnostics);
    MemoryFiles files;
    files.put(std::string(SETTINGS_FILE_NAME), bytes);
    MemoryConsole console;
    Job job(files, console, &observer);
    NUMBER_BASE = 10;
    if (GO(job) == Outcome::Updated) {
        const std::string table = files.content(std::string(TABLE_FILE_NAME));
        check.table.emplace();
        std::copy(table.begin(), table.end(), check.table->begin());
        observer.phase = Phase::AfterEnd;
        read_remaining_lines(job.settings);
    }
    for (Diagnostic& diagnostic : check.diagnostics)
        diagnostic.file = std::string(file_name);
    return check;
}

} // namespace qel::tool
