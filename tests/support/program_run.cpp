// Running the built programs for the tests: the child's side between fork and exec, the parent's
// reading and waiting, and a copy of the program for users who cannot reach the checkout.
#include "support/program_run.h"

#include "support/scratch.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <stdexcept>

namespace qel::test {

namespace {

// Alarm for the program under test and for the child that feeds a named pipe. It bounds the whole
// run, while SILENCE_MILLISECONDS bounds a single wait in drain and starts afresh after each
// block.
constexpr unsigned HANG_SECONDS = 10;
constexpr int SILENCE_MILLISECONDS = 10000;
constexpr useconds_t PIECE_PAUSE_MICROSECONDS = 300;
// A terminal made the program's own is kept open here: the last close of a terminal drops it as
// the controlling one.
constexpr int CONSOLE_KEPT_AT = 20;

// The pointers aim into the strings' own buffers, so texts must stay alive and unchanged until
// execve has read them. The null at the end is how execve finds where the list stops.
std::vector<char*> pointers_to(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Only a session leader without a controlling terminal can take one, hence setsid before the
// terminal is opened. The new session brings a process group of its own too, so become_program
// calls setpgid only in the other case.
void arrange_console(const char* console)
{
    ::setsid();
    const int fd = ::open(console, O_RDWR);
    if (fd < 0 || ::ioctl(fd, TIOCSCTTY, 0) != 0)
        ::_exit(126);
    ::dup2(fd, CONSOLE_KEPT_AT);
    ::close(fd);
}

void arrange_output(const RunOptions& options, int output_fd)
{
    switch (options.output) {
    case Output::Captured:
    case Output::ReaderGone:
        ::dup2(output_fd, 1);
        break;
    case Output::DevFull:
    case Output::File: {
        const char* name = options.output == Output::DevFull ? "/dev/full" : options.output_file.c_str();
        const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0644);
        if (fd < 0)
            ::_exit(126);
        ::dup2(fd, 1);
        ::close(fd);
        break;
    }
    case Output::Closed:
        ::close(1);
        break;
    }
}

// Leaves descriptors 3 to highest open, whatever the child held there before.
void inherit_descriptors(int highest)
{
    // open gives the lowest free number, which need not be fd. With standard input closed and fd
    // at 3 it gives 0: dup2 puts /dev/null at 3 and the close frees 0 again, so 0 stays closed for
    // the program.
    for (int fd = 3; fd <= highest; ++fd) {
        const int inherited = ::open("/dev/null", O_RDWR);
        if (inherited != fd && (inherited < 0 || ::dup2(inherited, fd) != fd || ::close(inherited) != 0))
            ::_exit(126);
    }
}

void set_limit(int resource, std::optional<rlim_t> limit)
{
    // The 0 is only a filler for an absent limit, since setrlimit is then not called. Soft and
    // hard limit are set alike, so an unprivileged program cannot raise its own.
    const rlimit both { limit.value_or(0), limit.value_or(0) };
    if (limit && ::setrlimit(resource, &both) != 0)
        ::_exit(126);
}

// The child's side of start_program: everything here runs between fork and exec. Code 126 says
// the run could not be arranged, 127 that the program could not be executed.
[[noreturn]] void become_program(const RunOptions& options, int output_fd, int errors_fd, char** argv, char** envp)
{
    // exec resets caught signals but passes ignored ones on, so whatever the test runner ignores
    // has to be undone here. Counting starts at 1, so an ignored_signal of 0 matches nothing; the
    // calls for SIGKILL and SIGSTOP fail without effect.
    for (int signal = 1; signal < NSIG; ++signal)
        ::signal(signal, signal == options.ignored_signal ? SIG_IGN : SIG_DFL);
    // The blocked set survives exec as well, and a blocked SIGALRM would keep the alarm below from
    // ending a hung program.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.console)
        arrange_console(options.console);
    else
        ::setpgid(0, 0);
    // The folder is entered before input and output_file are opened, so relative names for either
    // are looked up in the run's folder.
    if (::chdir(options.folder.c_str()) != 0)
        ::_exit(126);
    const int input_fd = ::open(options.input.c_str(), O_RDONLY | O_NOCTTY);
    if (input_fd < 0)
        ::_exit(126);
    ::dup2(input_fd, 0);
    ::close(input_fd);
    if (options.standard_input_closed)
        ::close(0);
    ::dup2(errors_fd, 2);
    arrange_output(options, output_fd);
    // This comes after errors_fd and output_fd have been copied to 2 and 1, because the numbers
    // from 3 up that it overwrites may be those very descriptors.
    inherit_descriptors(options.inherited_up_to);
    set_limit(RLIMIT_FSIZE, options.file_size_limit);
    set_limit(RLIMIT_AS, options.address_space);
    // The order matters: once setuid has given up root, setgroups and setgid would be refused. The
    // files above are already open by now, so they were opened with the tester's rights, not the
    // user's.
    if (options.user
        && (::setgroups(0, nullptr) != 0 || ::setgid(*options.user) != 0 || ::setuid(*options.user) != 0))
        ::_exit(126);
    ::alarm(HANG_SECONDS); // survives exec: a program that hangs ends by SIGALRM
    ::execve(argv[0], argv, envp);
    ::_exit(127);
}

// Whether the user may run the file at path: the folders above it entered, the file executable
// and its file system not mounted noexec.
bool user_can_run(uid_t user, const fs::path& path)
{
    // Changing the user cannot be taken back, so a child does it and answers by its exit code. A
    // tester who is not root gets false, because setgroups already fails.
    const pid_t child = ::fork();
    if (child == 0) {
        const bool can = ::setgroups(0, nullptr) == 0 && ::setgid(user) == 0 && ::setuid(user) == 0
            && ::access(path.c_str(), X_OK) == 0;
        ::_exit(can ? 0 : 1);
    }
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A copy of a program in a folder of its own that the user may enter, removed at the exit.
class ProgramCopy {
public:
    ProgramCopy(const fs::path& program, uid_t user)
    {
        // Each base is tried in turn until the user can really run the copy. mkdtemp makes the
        // folder with mode 0700, so it has to be opened up first; a base that is mounted noexec or
        // closed to the user shows only in the final check.
        for (const fs::path& base : { fs::temp_directory_path(), fs::path("/tmp"), fs::path("/var/tmp") }) {
            std::string pattern = (base / "qel-program-XXXXXX").string();
            if (!::mkdtemp(pattern.data()))
                continue;
            folder_ = pattern;
            const fs::path copy = folder_ / program.filename();
            std::error_code failed;
            fs::permissions(folder_, fs::perms(0755), failed);
            if (!failed)
                fs::copy_file(program, copy, failed);
            if (!failed)
                fs::permissions(copy, fs::perms(0755), failed);
            if (!failed && user_can_run(user, copy))
                return;
            // A failed try is removed and folder_ emptied, which is how path and the destructor
            // know that there is no copy.
            fs::remove_all(folder_, failed);
            folder_.clear();
        }
    }
    ~ProgramCopy()
    {
        std::error_code ignored;
        if (!folder_.empty())
            fs::remove_all(folder_, ignored);
    }
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;

    // Empty when no folder the user can reach took a runnable copy.
    fs::path path(const fs::path& program) const
    {
        return folder_.empty() ? fs::path() : folder_ / program.filename();
    }

private:
    fs::path folder_;
};

} // namespace

// The program itself where the user can run it, else a copy made once; empty when neither works.
fs::path program_for(uid_t user, const fs::path& program)
{
    if (user_can_run(user, program))
        return program;
    // Static, so the copies last until the test process exits. Children forked in this file leave
    // by _exit or exec and so never run the destructors that would delete them. A failed attempt
    // is kept too and not repeated.
    static std::map<std::pair<uid_t, fs::path>, std::unique_ptr<ProgramCopy>> copies;
    std::unique_ptr<ProgramCopy>& copy = copies[{ user, program }];
    if (!copy)
        copy = std::make_unique<ProgramCopy>(program, user);
    return copy->path(program);
}

bool drain(int fd, std::string& bytes)
{
    char block[4096];
    pollfd readable { fd, POLLIN, 0 };
    for (;;) {
        const int ready = ::poll(&readable, 1, SILENCE_MILLISECONDS);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        // An error other than EINTR ends the reading just as the end of the bytes does, and what
        // was read before it stays in bytes.
        if (got <= 0)
            return true;
        bytes.append(block, static_cast<std::size_t>(got));
    }
}

std::string name_of(Output output)
{
    switch (output) {
    case Output::Captured:
        return "Captured";
    case Output::DevFull:
        return "DevFull";
    case Output::Closed:
        return "Closed";
    case Output::ReaderGone:
        return "ReaderGone";
    case Output::File:
        return "File";
    }
    return "Unknown";
}

std::ostream& operator<<(std::ostream& out, const RunResult& result)
{
    if (result.exited)
        return out << "exit code " << result.exit_code << " (126 or 127: the run could not be started)";
    return out << "ended by signal " << result.signal;
}

StartedProgram start_program(const RunOptions& options)
{
    const fs::path program = options.user ? program_for(*options.user, options.program) : options.program;
    if (program.empty())
        throw std::runtime_error("the program cannot be run as user " + std::to_string(*options.user));
    std::vector<std::string> arguments { program.string() };
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> environment = options.environment;
    std::vector<char*> argv = pointers_to(arguments);
    std::vector<char*> envp = pointers_to(environment);

    int pipe_fds[2] = { -1, -1 };
    const bool piped = options.output == Output::Captured || options.output == Output::ReaderGone;
    // Close-on-exec keeps the pipe's original ends out of the program; the copy that dup2 makes at
    // 1 does not carry the flag and stays open.
    if (piped && ::pipe2(pipe_fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    if (options.output == Output::ReaderGone) {
        ::close(pipe_fds[0]);
        pipe_fds[0] = -1;
    }
    // Errors go to a file in memory, not a second pipe: it needs no reader while the program runs,
    // so finish_program can read the output to its end first without the program blocking on a
    // full error pipe.
    const int errors_fd = ::memfd_create("qel-test-errors", MFD_CLOEXEC);
    if (errors_fd < 0)
        throw std::runtime_error("memfd_create failed");

    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0)
        become_program(options, pipe_fds[1], errors_fd, argv.data(), envp.data());
    // While the parent held the writing end, drain would never see the end of the output.
    if (piped)
        ::close(pipe_fds[1]);
    return { child, pipe_fds[0], errors_fd };
}

RunResult finish_program(StartedProgram& program)
{
    RunResult result;
    if (program.output >= 0) {
        if (!drain(program.output, result.output))
            ::kill(program.pid, SIGKILL);
        ::close(program.output);
        program.output = -1;
    }
    int status = 0;
    while (::waitpid(program.pid, &status, 0) < 0 && errno == EINTR) { }
    program.pid = -1;
    result.exited = WIFEXITED(status);
    result.exit_code = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // The program wrote through a copy of this descriptor and both share one offset, which now
    // stands after the last byte written, so it goes back to 0 before reading.
    if (program.errors >= 0) {
        ::lseek(program.errors, 0, SEEK_SET);
        drain(program.errors, result.errors);
        ::close(program.errors);
        program.errors = -1;
    }
    return result;
}

RunResult run_program(const RunOptions& options)
{
    StartedProgram program = start_program(options);
    return finish_program(program);
}

bool has_ended(pid_t pid)
{
    // Zeroed because waitid also returns 0 when WNOHANG finds nothing ended; si_pid then stays 0
    // and does not match. WNOWAIT leaves the ending to be collected later.
    siginfo_t info {};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

std::string cannot_run_as(uid_t user)
{
    if (::geteuid() != 0)
        return "needs root to run the program as another user";
    if (program_for(user, QELSET_PROGRAM).empty())
        return "user " + std::to_string(user)
            + " can reach neither the built program nor a copy of it in the temporary folders";
    return "";
}

std::optional<std::string> table_from_qelset(std::string_view settings)
{
    const ScratchFolder folder;
    write_bytes(folder / "QELSET.DAT", settings);
    RunOptions options;
    options.folder = folder.path();
    run_program(options);
    // The file decides, not the exit code: the run's result is dropped.
    if (!fs::exists(folder / "KOQEL.SYS"))
        return std::nullopt;
    return read_bytes(folder / "KOQEL.SYS");
}

std::vector<std::string> staged_leftovers(const fs::path& folder)
{
    std::vector<std::string> names = entries(folder);
    // The first character that is no hexadecimal digit must be the dot at index 8. 0A1B2C3D.QNW
    // stays in the list, while 0A1B2C3G.QNW stops at 7 and is erased.
    std::erase_if(names, [](const std::string& name) {
        return name.size() != 12 || ::strcasecmp(name.c_str() + 8, ".QNW") != 0
            || name.find_first_not_of("0123456789ABCDEFabcdef") != 8;
    });
    return names;
}

pid_t feed_named_pipe(const fs::path& path, std::string_view bytes, std::size_t piece_size)
{
    if (::mkfifo(path.c_str(), 0644) != 0)
        throw std::runtime_error("mkfifo failed");
    const pid_t writer = ::fork();
    if (writer < 0)
        throw std::runtime_error("fork failed");
    if (writer != 0)
        return writer;
    // The reader may stop before the last piece; that is no failure of the feeding.
    ::signal(SIGPIPE, SIG_IGN);
    ::alarm(HANG_SECONDS);
    // This open blocks until a reader opens the pipe; if none comes, the alarm ends the child.
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0)
        ::_exit(2);
    // Ten bytes in pieces of 4 go as 4, 4 and 2. piece_size must be above zero, or at would never
    // advance.
    for (std::size_t at = 0; at < bytes.size(); at += piece_size) {
        const std::size_t length = std::min(piece_size, bytes.size() - at);
        if (::write(fd, bytes.data() + at, length) != static_cast<ssize_t>(length))
            ::_exit(1);
        ::usleep(PIECE_PAUSE_MICROSECONDS);
    }
    ::close(fd);
    ::_exit(0);
}

bool wait_for_writer(pid_t writer)
{
    int status = 0;
    while (::waitpid(writer, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace qel::test
