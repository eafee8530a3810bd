// What the end-to-end tests share: running the built program in a folder of its own, scratch
// folders, whole-file reads and writes, and the exact console bytes of each ending.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace qel::e2e {

namespace fs = std::filesystem;

// Where the program's standard output goes.
enum class Output {
    Captured,   // a pipe the test reads to the end
    DevFull,    // every write fails with "no space"
    Closed,     // descriptor 1 not open at all
    ReaderGone, // a pipe whose read end was closed before the program started
};

std::string name_of(Output output);
inline void PrintTo(Output output, std::ostream* out) { *out << name_of(output); }

struct RunOptions {
    fs::path program = QELSET_PROGRAM;
    fs::path folder;
    Output output = Output::Captured;
    bool standard_input_closed = false;   // with Output::Closed, nothing below descriptor 2 is open
    std::vector<std::string> arguments;   // after the program's name
    std::vector<std::string> environment; // NAME=value; empty means an empty environment
    std::optional<rlim_t> file_size_limit;
    std::optional<uid_t> user; // run as this user and group instead of as the tester
    int inherited_up_to = 0;   // descriptors 3 to this one open on /dev/null, as a shell loop leaves them
};

struct RunResult {
    bool exited = false; // ended by exit, not by a signal
    int exit_code = -1;
    int signal = 0; // the signal that ended it, if one did
    std::string output;
    std::string errors; // what reached standard error, which the program never writes to
};

// The user the tests run the program as where a case needs someone other than the tester.
constexpr uid_t NOBODY = 65534;

// Why the program cannot be run as the user here, or an empty text. A checkout in a folder the
// user cannot enter (a clone under /root, a home folder of mode 0700) is no reason: run_program
// then runs a copy of the program from a folder that user can reach.
std::string cannot_run_as(uid_t user);

// Runs the built program with the folder as current directory and waits for it. Signals the
// program must cope with (SIGPIPE, SIGXFSZ) start at their default actions, as from a shell, and
// an alarm ends a program that hangs.
RunResult run_program(const RunOptions& options);

// The console bytes of a run that ends with message: the banner, then the message framed by new lines.
std::string console_bytes(std::string_view message);

// A fresh, empty folder under the temporary folder, removed with all it holds on destruction.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(std::string_view name) const { return path_ / name; }

private:
    fs::path path_;
};

std::string read_bytes(const fs::path& file);
void write_bytes(const fs::path& file, std::string_view bytes);
// The names in a folder, sorted.
std::vector<std::string> entries(const fs::path& folder);
// Names that a staged table file would leave behind: eight hexadecimal digits and ".QNW".
std::vector<std::string> staged_leftovers(const fs::path& folder);

// Makes a named pipe at path and starts a child that writes bytes into it in pieces of piece_size,
// pausing between them; wait_for_writer reaps it and tells whether every byte went in.
pid_t feed_named_pipe(const fs::path& path, std::string_view bytes, std::size_t piece_size);
bool wait_for_writer(pid_t writer);

// The corpus of settings files and their outcomes.
fs::path corpus_folder();

// What NAME.expected of the corpus says: the last message, and the table after a success.
struct Expected {
    std::string message;
    std::optional<std::string> table;
};
Expected expected_outcome(const std::string& name);

} // namespace qel::e2e
