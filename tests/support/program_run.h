// Running a program as a test needs it (qelset, the companion, or a system tool such as mkfs.vfat
// or strace): in a folder of its own, by fork and exec with no shell between, with its standard
// streams, limits, user, terminal and inherited descriptors arranged, its output and errors
// captured and its ending told.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace qel::test {

namespace fs = std::filesystem;

// Where the program's standard output goes.
enum class Output {
    Captured,   // a pipe the test reads to the end
    DevFull,    // every write fails with "no space"
    Closed,     // descriptor 1 not open at all
    ReaderGone, // a pipe whose read end was closed before the program started
    File,       // the file or device RunOptions::output_file names, opened for writing
};

std::string name_of(Output output);
inline void PrintTo(Output output, std::ostream* out) { *out << name_of(output); }

struct RunOptions {
    fs::path program = QELSET_PROGRAM;
    fs::path folder;                      // the current folder of the run
    std::vector<std::string> arguments;   // after the program's name
    std::vector<std::string> environment; // NAME=value; empty means an empty environment
    fs::path input = "/dev/null";         // standard input
    bool standard_input_closed = false;   // with Output::Closed, nothing below descriptor 2 is open
    Output output = Output::Captured;
    fs::path output_file;
    std::optional<rlim_t> file_size_limit;
    std::optional<rlim_t> address_space;
    std::optional<uid_t> user;     // run as this user and group instead of as the tester
    int inherited_up_to = 0;       // descriptors 3 to this one open on /dev/null, as a shell loop leaves them
    const char* console = nullptr; // a terminal made the program's own, in a session it leads
    int ignored_signal = 0;        // one signal the program inherits as ignored, as under nohup
};

struct RunResult {
    bool exited = false; // ended by exit, not by a signal
    int exit_code = -1;
    int signal = 0; // the signal that ended it, if one did
    std::string output;
    std::string errors; // what reached standard error

    bool exited_with(int code) const { return exited && exit_code == code; }
    bool killed_by(int by) const { return !exited && signal == by; }
};
std::ostream& operator<<(std::ostream& out, const RunResult& result); // how it ended

// A program started and not yet waited for, for a test that acts on it while it runs.
struct StartedProgram {
    pid_t pid = -1;
    int output = -1; // the captured output's reading end, or -1
    int errors = -1;
};

// Starts the program. Every signal starts at its default action and none is blocked, as from a
// shell; the program leads a process group of its own; an alarm ends one that hangs.
StartedProgram start_program(const RunOptions& options);
// Reads the output to its end, waits for the program and tells how it ended. One whose output
// stays open and silent for ten seconds is killed.
RunResult finish_program(StartedProgram& program);
RunResult run_program(const RunOptions& options);

// Adds everything up to the end of the descriptor's bytes; false when it stayed silent for ten
// seconds before that end.
bool drain(int fd, std::string& bytes);

// Whether the program has ended, leaving it for finish_program to collect.
bool has_ended(pid_t pid);

// The user the tests run the program as where a case needs someone other than the tester.
constexpr uid_t NOBODY = 65534;

// Why the program cannot be run as the user here, or an empty text. A checkout in a folder the
// user cannot enter (a clone under /root, a home folder of mode 0700) is no reason: run_program
// then runs a copy of the program from a folder that user can reach.
std::string cannot_run_as(uid_t user);

// The program itself where the user can run it, else a copy of it the user can run, made once;
// empty when neither works. For a program that another one (a tracer) starts as the user.
fs::path program_for(uid_t user, const fs::path& program);

// What the built qelset makes of the settings: the table it writes, or nothing when it fails.
std::optional<std::string> table_from_qelset(std::string_view settings);

// Names that a staged table file would leave behind: eight hexadecimal digits and ".QNW", in any
// letter case, as a DOS disk may show them.
std::vector<std::string> staged_leftovers(const fs::path& folder);

// Makes a named pipe at path and starts a child that writes bytes into it in pieces of piece_size,
// pausing between them; wait_for_writer reaps it and tells whether every byte went in.
pid_t feed_named_pipe(const fs::path& path, std::string_view bytes, std::size_t piece_size);
bool wait_for_writer(pid_t writer);

} // namespace qel::test
