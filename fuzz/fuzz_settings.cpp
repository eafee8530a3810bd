// Fuzz target: any bytes as QELSET.DAT, through the whole job on the in-memory host, checking
// what must hold for every settings file however malformed, that qel check and qel build agree
// with the job on it, and that the host's block pass reads what line by line reads.
#include "control/go.h"
#include "control/job.h"
#include "control/messages.h"
#include "platform/memory/memory_files.h"
#include "platform/posix/host_files.h"
#include "qel/commands.h"
#include "settings/number.h"
#include "settings/settings_reader.h"
#include "support/expected_output.h"
#include "support/forwarding_files.h"
#include "support/scratch.h"
#include "support/settings_check_memory.h"
#include "table/table_writer.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using namespace qel;

// The line rules, written out again here so the checks do not lean on the code they check:
// a line and its CR LF lie within one block of 255 bytes read at the line's start.
constexpr std::size_t WINDOW = 255;
constexpr std::size_t LONGEST = WINDOW - 2;
// Three markers and 5 + 21 + 21 values: fewer lines than this can never make a table.
constexpr std::size_t FEWEST_LINES = 3 + 5 + 21 + 21;
constexpr std::string_view NEW_LINE = "\r\n";

void require(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
}

// Passes every call on to the in-memory files and checks where the reader reads: each read lies
// within the file's bytes, the part of the buffer the read did not fill is poisoned so that ASan
// reports any look at it, and every reposition lands within the bytes that the last read gave.
class BoundedFiles final : public test::ForwardingFiles {
public:
    explicit BoundedFiles(MemoryFiles& memory)
        : ForwardingFiles(memory)
        , memory_(memory)
    {
    }

    int OPEN_FILE(std::string_view name, int access_mode) override
    {
        const int handle = ForwardingFiles::OPEN_FILE(name, access_mode);
        if (handle >= 0)
            tracked_[handle] = { memory_.opened.back() };
        return handle;
    }

    int READ_FILE(int handle, std::uint8_t* buffer, int count) override
    {
        if (count > 0)
            ASAN_UNPOISON_MEMORY_REGION(buffer, static_cast<std::size_t>(count));
        const int got = ForwardingFiles::READ_FILE(handle, buffer, count);
        const auto found = tracked_.find(handle);
        if (found == tracked_.end())
            return got;
        Position& file = found->second;
        require(got == FAILED || (got >= 0 && got <= count), "a read gives -1 or at most the count asked");
        const std::int64_t length = got > 0 ? got : 0;
        require(file.position + length <= size_of(file), "a read stays within the file's bytes");
        file.block_start = file.position;
        file.position += length;
        if (count > length)
            ASAN_POISON_MEMORY_REGION(buffer + length, static_cast<std::size_t>(count - length));
        return got;
    }

    // Every other read lends a copy of exactly the bytes read, as the real host lends its own, so
    // that ASan also sees a look past the end of a lent block.
    int read_file_block(int handle, std::uint8_t* buffer, int count, const std::uint8_t*& block) override
    {
        const int got = READ_FILE(handle, buffer, count);
        block = buffer;
        if (++block_reads_ % 2 == 0 || got < 0)
            return got;
        lent_.reset(new std::uint8_t[static_cast<std::size_t>(got)]);
        std::copy(buffer, buffer + got, lent_.get());
        block = lent_.get();
        return got;
    }

    std::int32_t SEEK_FILE(int handle, std::int32_t offset, int method) override
    {
        const std::int32_t position = ForwardingFiles::SEEK_FILE(handle, offset, method);
        const auto found = tracked_.find(handle);
        if (found == tracked_.end() || position < 0)
            return position;
        Position& file = found->second;
        require(position >= file.block_start && position <= file.position,
            "the reader moves back only within the block it has just read");
        file.position = position;
        return position;
    }

    int CLOSE_FILE(int handle) override
    {
        tracked_.erase(handle);
        return ForwardingFiles::CLOSE_FILE(handle);
    }

private:
    struct Position {
        std::string name;
        std::int64_t position = 0;
        std::int64_t block_start = 0;
    };

    std::int64_t size_of(const Position& file) const
    {
        return static_cast<std::int64_t>(memory_.files.at(file.name).bytes.size());
    }

    MemoryFiles& memory_;
    std::map<int, Position> tracked_;
    std::unique_ptr<std::uint8_t[]> lent_;
    std::size_t block_reads_ = 0;
};

struct Compiled {
    bool success;
    std::string table;
};

// Runs the job on the bytes as QELSET.DAT and checks that it ended the one way it may end. With
// held_block the host lends the blocks it holds, of that size, and the reader judges their lines
// where they lie.
Compiled compile(std::string_view settings, std::size_t held_block = 0)
{
    MemoryFiles files;
    files.put(std::string(SETTINGS_FILE_NAME), settings);
    files.held_block = held_block;
    BoundedFiles bounded(files);
    MemoryConsole console;
    Job job(held_block ? static_cast<FileServices&>(files) : bounded, console);
    NUMBER_BASE = 10;
    SIGNON(job);
    const Outcome ending = GO(job);

    require(
        ending == Outcome::Updated || ending == Outcome::ReadFailed, "a settings file is read or fails to read");
    require(NUMBER_BASE == 10, "the number base is 10 again after the run");
    require(files.read_calls <= settings.size() / 2 + 64, "reads are bounded by the lines the file can hold");
    const std::string table_name(TABLE_FILE_NAME);
    const bool success = console.output == test::console_bytes(test::SUCCESS);
    require(success == (ending == Outcome::Updated), "the message says how the run ended");
    if (!success) {
        require(console.output == test::console_bytes(test::FAILURE), "the output is the banner and one message");
        require(files.created.empty() && !files.exists(table_name), "a failed read leaves no table file");
        return { false, {} };
    }
    require(files.created == std::vector<std::string> { table_name }, "a success creates the table file once");
    std::string table = files.content(table_name);
    require(table.size() == 195, "the table has 195 bytes");
    require(table.substr(192) == std::string_view("\x00\x30\x40", 3), "the table's last entry is 00 30 40");
    return { true, table };
}

struct Line {
    std::size_t start;
    std::size_t length; // without its CR LF
};

// The lines as the reader finds them, up to the first place where no line can be found.
std::vector<Line> split_lines(std::string_view bytes)
{
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.substr(start, WINDOW).find(NEW_LINE);
        if (end == std::string_view::npos)
            break;
        lines.push_back({ start, end });
        start += end + NEW_LINE.size();
    }
    return lines;
}

// The same file with the comment put right after the first token of each line that has one and
// room for it. The comment starts with a blank and holds no LF, so no token and no line end moves.
std::string with_comments(std::string_view bytes, std::string_view comment)
{
    std::string result;
    std::size_t copied = 0;
    for (const Line& line : split_lines(bytes)) {
        const std::string_view text = bytes.substr(line.start, line.length);
        const std::size_t token_start = text.find_first_not_of(' ');
        if (token_start == std::string_view::npos || line.length + comment.size() > LONGEST)
            continue; // a blank line reads as 0: text there would change it
        const std::size_t token_end = std::min(text.find(' ', token_start), text.size());
        const std::size_t insert_at = line.start + token_end;
        result.append(bytes.substr(copied, insert_at - copied));
        result.append(comment);
        copied = insert_at;
    }
    result.append(bytes.substr(copied));
    return result;
}

// Comment text taken from the input itself, so the fuzzer varies it too.
std::string comment_from(std::string_view bytes)
{
    std::string comment = " ";
    for (const char byte : bytes.substr(bytes.size() - std::min<std::size_t>(bytes.size(), 24)))
        if (byte != '\n')
            comment += byte;
    return comment;
}

// qel check's verdict and qel build's table, from the tool's checking of the bytes as its commands
// decide on them by default: no warning turned off and none made an error.
void require_check_agrees(std::string_view settings, const Compiled& outcome)
{
    tool::SettingsCheck check = tool::check_settings(SETTINGS_FILE_NAME, settings);
    tool::apply_policy({}, check.diagnostics);
    require(tool::has_errors(check.diagnostics) != outcome.success,
        "qel check reports an error exactly when the compiler fails");
    require(
        check.table.has_value() == outcome.success, "qel check has a table exactly when the compiler makes one");
    if (check.table)
        require(std::string(check.table->begin(), check.table->end()) == outcome.table,
            "qel build's table is the compiler's, byte for byte");
    tool::SettingsCheck every = tool::check_settings(SETTINGS_FILE_NAME, settings, tool::LinesHeard::Every);
    tool::apply_policy({}, every.diagnostics);
    require(every.table == check.table && every.diagnostics.size() == check.diagnostics.size(),
        "the checks spared the quiet lines say what they say when told of every line");
    for (std::size_t k = 0; k < every.diagnostics.size(); ++k) {
        const tool::Diagnostic& told = every.diagnostics[k];
        const tool::Diagnostic& spared = check.diagnostics[k];
        require(told.line == spared.line && told.column == spared.column && told.severity == spared.severity
                && told.name == spared.name && told.text == spared.text,
            "each diagnostic of the checks spared the quiet lines is the one told of every line");
    }
}

// The commands themselves, as the program runs them, on the bytes in a real file: the exit status
// of check and build, and the table file build leaves.
void require_commands_agree(std::string_view settings, const Compiled& outcome)
{
    // One folder for every input, removed when the fuzzer ends normally.
    static const test::ScratchFolder scratch(test::Where::InMemory);
    const std::string input = scratch / "QELSET.DAT";
    const std::string output = scratch / "KOQEL.SYS";
    test::write_bytes(input, settings);
    ::unlink(output.c_str());
    tool::CollectingSink report;
    const tool::ExitStatus expected = outcome.success ? tool::ExitStatus::Done : tool::ExitStatus::Failed;
    require(tool::run_check({ { input }, {} }, report) == expected,
        "qel check exits 0 when the compiler succeeds, else 1");
    require(tool::run_build({ input, output, {} }, report) == expected,
        "qel build exits 0 when the compiler succeeds, else 1");
    const bool written = ::access(output.c_str(), F_OK) == 0;
    require(written == outcome.success, "qel build writes a table exactly when the compiler does");
    if (written)
        require(test::read_bytes(output) == outcome.table, "qel build writes the compiler's table, byte for byte");
}

struct HostReading {
    std::vector<Cell> values;
    bool failed;
    std::int32_t position;
};

// The three sections read from the file at path by the host's files, with the lines a marker
// search skips passed a block at a time, or (through a wrapper that lends no held bytes) line by
// line.
HostReading read_on_host(const std::string& path, bool by_blocks)
{
    PosixFiles host;
    test::ForwardingFiles line_by_line(host);
    FileServices& files = by_blocks ? static_cast<FileServices&>(host) : line_by_line;
    SettingsReader reader { files, files.OPEN_FILE(path, READ_ONLY) };
    ParameterSet lists {};
    NUMBER_BASE = 10;
    bool failed = reader.SETTINGS_HANDLE < 0;
    for (auto* read_section : { READ_SECTION1, READ_SECTION2, READ_SECTION3 })
        failed = failed || read_section(reader, lists) == SectionRead::MarkerNotFound;
    HostReading reading { {}, failed || reader.READ_FAILED != FALSE_FLAG,
        files.SEEK_FILE(reader.SETTINGS_HANDLE, 0, FROM_CURRENT) };
    reading.values.assign(lists.SECTION1, lists.SECTION1 + SECTION1_LENGTH);
    reading.values.insert(reading.values.end(), lists.SECTION2, lists.SECTION2 + SECTION2_LENGTH);
    reading.values.insert(reading.values.end(), lists.SECTION3, lists.SECTION3 + SECTION3_LENGTH);
    files.CLOSE_FILE(reader.SETTINGS_HANDLE);
    return reading;
}

// The block pass over the host's held bytes reads what line by line reads.
void require_block_pass_agrees(std::string_view settings)
{
    static const test::ScratchFolder scratch(test::Where::InMemory);
    const std::string input = scratch / "BLOCKS.DAT";
    test::write_bytes(input, settings);
    const HostReading by_blocks = read_on_host(input, true);
    const HostReading by_lines = read_on_host(input, false);
    require(by_blocks.failed == by_lines.failed && by_blocks.position == by_lines.position
            && (by_lines.failed || by_blocks.values == by_lines.values),
        "the block pass reads the values, the ending and the position that line by line reads");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view settings(reinterpret_cast<const char*>(data), size);
    const Compiled outcome = compile(settings);
    const Compiled lent = compile(settings, WINDOW + size % 97);
    require(lent.success == outcome.success && lent.table == outcome.table,
        "a host that lends its blocks gives every file the meaning a line at a time gives it");
    require_check_agrees(settings, outcome);
    require_commands_agree(settings, outcome);
    require_block_pass_agrees(settings);
    if (split_lines(settings).size() < FEWEST_LINES)
        require(!outcome.success, "a file with fewer lines than three sections need cannot compile");
    if (!outcome.success)
        return 0;

    for (const std::string& comment : { std::string(" comment"), comment_from(settings) }) {
        const Compiled commented = compile(with_comments(settings, comment));
        require(commented.success && commented.table == outcome.table,
            "comment text after the numbers changes no byte of the table");
    }
    return 0;
}
