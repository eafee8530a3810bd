// Telling a table from a settings file by its first bytes, then reading it as the one or the other.
#include "qel/loaded_table.h"

#include "qel/file_access.h"
#include "qel/table_dump.h"

#include <algorithm>

namespace qel::tool {

namespace {

// Line and column 0 mean the problem concerns the whole file, so the outputs give no position. The
// empty check name makes the SARIF output report it as a notification of the run.
void add_problem(DiagnosticSink& output, const std::string& file, std::string text)
{
    output.add({ file, 0, 0, Severity::Error, std::move(text), "" });
}

} // namespace

// An entry is three bytes: offset 84 is entry 28 byte 0, and offset 86 is entry 28 byte 2.
std::string entry_and_byte(std::size_t offset)
{
    return "entry " + std::to_string(offset / 3) + " byte " + std::to_string(offset % 3);
}

ExitStatus load_table(const std::string& name, FileKind kind, const WarningPolicy& policy, DiagnosticSink& output,
    LoadedTable& loaded)
{
    HostFiles files;
    const Input input(files, name);
    loaded.shown_name = shown_input_name(name);
    if (input.handle < 0) {
        add_problem(output, loaded.shown_name, "cannot read: " + input.error);
        return ExitStatus::Unusable;
    }
    if (kind != FileKind::Settings) {
        // The spare byte tells a longer file from one of exactly TABLE_SIZE bytes without reading
        // the rest.
        std::uint8_t bytes[TABLE_SIZE + 1];
        const int got = read_up_to(files, input.handle, bytes, static_cast<int>(sizeof bytes));
        if (got < 0) {
            add_problem(output, loaded.shown_name, "cannot read");
            return ExitStatus::Unusable;
        }
        const std::string_view read(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(got));
        // A file asked for as a table needs only the right length here; its content is checked
        // only when the kind is left to be found out.
        const bool is_table = read.size() == TABLE_SIZE && (kind == FileKind::Table || !find_table_problem(read));
        if (is_table) {
            std::copy(read.begin(), read.end(), loaded.table.begin());
            return ExitStatus::Done;
        }
        // Only a wrong length leads here with this kind. The length passed is capped at
        // TABLE_SIZE, since the spare byte shows merely that more follows, which the flag says.
        if (kind == FileKind::Table) {
            add_problem(output, loaded.shown_name,
                "not a table: "
                    + find_table_problem(read, { std::min(read.size(), TABLE_SIZE), read.size() > TABLE_SIZE })
                          ->text);
            return ExitStatus::Unusable;
        }
        // The read-ahead still holds the first bytes, so a pipe can be read again from its start.
        if (files.SEEK_FILE(input.handle, 0, FROM_START) != 0) {
            add_problem(output, loaded.shown_name, "cannot read it again from its start");
            return ExitStatus::Unusable;
        }
    }
    // Diagnostics pass through the policy on their way to output, and the errors counted here are
    // those of the filtered sink.
    PolicySink filtered(policy, output);
    const CompiledSettings compiled = compile_settings(loaded.shown_name, files, input.handle, filtered);
    // Asked before the table is looked at, so a file that could not be read in full is Unusable
    // rather than Failed.
    if (!compiled.read_error.empty()) {
        add_problem(output, loaded.shown_name, "cannot read: " + compiled.read_error);
        return ExitStatus::Unusable;
    }
    // A table alone is not enough: one error counted by the sink refuses it. The values are copied
    // only after this, so a failed load leaves everything in loaded but shown_name as it was.
    if (!compiled.table || filtered.errors != 0)
        return ExitStatus::Failed;
    loaded.table = *compiled.table;
    loaded.from_settings = true;
    loaded.origins = compiled.origins;
    loaded.lists = compiled.lists;
    return ExitStatus::Done;
}

} // namespace qel::tool
