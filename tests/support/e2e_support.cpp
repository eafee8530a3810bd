// Running the built program for the end-to-end tests, and the scratch folders and files they use.
#include "support/e2e_support.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace qel::e2e {

namespace {

// Runs the built program as a real child process and gathers what it leaves behind. run_program
// prepares the arguments, a pipe and a memory file, then forks; become_program sets up the child
// and executes the program, while the parent drains the pipe, reaps the child and reads the
// errors. When another user is asked for, program_for first finds a binary that user can run,
// copying it if need be. The other helpers handle scratch folders, whole files, a named pipe fed
// by a second process, and the recorded outcomes.
constexpr unsigned HANG_SECONDS = 10;
constexpr useconds_t PIECE_PAUSE_MICROSECONDS = 300;

// The pointers lead into the strings themselves, so texts must outlive them and must not grow or
// change meanwhile. The closing null is how execve finds the end of the list.
std::vector<char*> pointers_to(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Reads until end of file; an interrupted read is retried, and any other error ends the reading
// with the bytes gathered so far. A pipe reaches its end only when every copy of its write end is
// closed.
std::string drain(int fd)
{
    std::string bytes;
    char block[4096];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return bytes;
        bytes.append(block, static_cast<std::size_t>(got));
    }
}

// The child's side of run_program: everything here runs between fork and exec.
[[noreturn]] void become_program(const RunOptions& options, int output_fd, int errors_fd, char** argv, char** envp)
{
    // Code 126 tells of a failed preparation, 127 of a failed execve. The child leaves by _exit,
    // so it neither flushes the tester's buffers nor runs its static destructors, which would
    // remove the program copies. The folder is entered before the user changes, thus with the
    // tester's rights.
    if (::chdir(options.folder.c_str()) != 0)
        ::_exit(126);
    const int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, 0);
    ::close(null_fd);
    if (options.standard_input_closed)
        ::close(0);
    ::dup2(errors_fd, 2);
    // A descriptor made by dup2 stays open across exec, while the close-on-exec originals of the
    // pipe and the memory file vanish there.
    switch (options.output) {
    case Output::Captured:
    // Same as Captured on this side: the parent closed the read end before the fork.
    case Output::ReaderGone:
        ::dup2(output_fd, 1);
        break;
    case Output::DevFull: {
        const int full_fd = ::open("/dev/full", O_WRONLY);
        ::dup2(full_fd, 1);
        ::close(full_fd);
        break;
    }
    case Output::Closed:
        ::close(1);
        break;
    }
    // open gives the lowest free number, which is often not fd. If 0 to 5 are taken, it gives 6,
    // which is moved onto 3 and closed; once fd reaches 6 the numbers agree and it is kept. This
    // may overwrite the pipe and the memory file, so it must follow their copying to 1 and 2.
    for (int fd = 3; fd <= options.inherited_up_to; ++fd) {
        const int inherited = ::open("/dev/null", O_RDWR);
        if (inherited != fd && (inherited < 0 || ::dup2(inherited, fd) != fd || ::close(inherited) != 0))
            ::_exit(126);
    }
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGXFSZ, SIG_DFL);
    // Blocked signals, like ignored ones, are inherited through exec, so the tester's mask has to
    // be emptied here.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.file_size_limit) {
        // The hard limit is lowered along with the soft one, so a program without privileges
        // cannot raise it again.
        const rlimit limit { *options.file_size_limit, *options.file_size_limit };
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(126);
    }
    // The order counts: once setuid has given up root, the groups can no longer be changed. The
    // one number serves as both group and user.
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
    // Giving up root cannot be undone, so a child does it and answers through its exit code.
    const pid_t child = ::fork();
    if (child == 0) {
        const bool can = ::setgroups(0, nullptr) == 0 && ::setgid(user) == 0 && ::setuid(user) == 0
            && ::access(path.c_str(), X_OK) == 0;
        ::_exit(can ? 0 : 1);
    }
    int status = 0;
    // If fork failed, nothing is waited for and the answer is no.
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A copy of a program in a folder of its own that every user may enter, removed at the exit.
class ProgramCopy {
public:
    ProgramCopy(const fs::path& program, uid_t user)
    {
        // The first folder that yields a runnable copy wins. A failed attempt is removed and
        // folder_ cleared, so an empty folder_ means that none did.
        for (const fs::path& base : { fs::temp_directory_path(), fs::path("/tmp"), fs::path("/var/tmp") }) {
            std::string pattern = (base / "qel-program-XXXXXX").string();
            if (!::mkdtemp(pattern.data()))
                continue;
            folder_ = pattern;
            std::error_code failed;
            // mkdtemp makes a folder only its owner can enter, so it is opened to the others.
            fs::permissions(folder_, fs::perms(0755), failed);
            if (!failed)
                fs::copy_file(program, folder_ / program.filename(), failed);
            if (!failed)
                fs::permissions(folder_ / program.filename(), fs::perms(0755), failed);
            if (!failed && user_can_run(user, folder_ / program.filename()))
                return;
            fs::remove_all(folder_, failed);
            folder_.clear();
        }
    }
    ~ProgramCopy()
    {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ignored;
        if (!folder_.empty())
            fs::remove_all(folder_, ignored);
    }
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;

    // Empty when no folder others can reach took a runnable copy.
    fs::path path(const fs::path& program) const
    {
        return folder_.empty() ? fs::path() : folder_ / program.filename();
    }

private:
    fs::path folder_;
};

// The program itself where the user can run it, else a copy made once; empty when neither works.
fs::path program_for(uid_t user, const fs::path& program)
{
    if (user_can_run(user, program))
        return program;
    // Kept until the test program exits, one entry per user and program. A copy that failed is
    // remembered too and not tried again.
    static std::map<std::pair<uid_t, fs::path>, std::unique_ptr<ProgramCopy>> copies;
    std::unique_ptr<ProgramCopy>& copy = copies[{ user, program }];
    if (!copy)
        copy = std::make_unique<ProgramCopy>(program, user);
    const fs::path path = copy->path(program);
    return !path.empty() && user_can_run(user, path) ? path : fs::path();
}

} // namespace

std::string cannot_run_as(uid_t user)
{
    // Asked first, because without root the check in program_for fails for any program and the
    // reason given would be wrong.
    if (::geteuid() != 0)
        return "needs root to run the program as another user";
    if (program_for(user, QELSET_PROGRAM).empty())
        return "user " + std::to_string(user)
            + " can reach neither the built program nor a copy of it in the temporary folders";
    return "";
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
    }
    return "Unknown";
}

RunResult run_program(const RunOptions& options)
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
    if (piped && ::pipe2(pipe_fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    // Closed before the fork, so that no process holds a read end and the program's first write
    // already finds the reader gone.
    if (options.output == Output::ReaderGone) {
        ::close(pipe_fds[0]);
        pipe_fds[0] = -1;
    }

    // A memory file takes the errors without a reader, so the program cannot block on it while the
    // parent is busy with the output pipe.
    const int errors_fd = ::memfd_create("qelset-errors", MFD_CLOEXEC);
    if (errors_fd < 0)
        throw std::runtime_error("memfd_create failed");

    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0)
        become_program(options, pipe_fds[1], errors_fd, argv.data(), envp.data());

    // The parent's own write end has to go first, or drain would wait for an end of file that
    // never comes.
    if (piped)
        ::close(pipe_fds[1]);
    RunResult result;
    if (options.output == Output::Captured) {
        // Drained before waiting: a program that fills the pipe would otherwise block while the
        // parent waits for its exit.
        result.output = drain(pipe_fds[0]);
        ::close(pipe_fds[0]);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    result.exited = WIFEXITED(status);
    // A hung program gives exited false, exit_code -1 and signal SIGALRM.
    result.exit_code = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    ::lseek(errors_fd, 0, SEEK_SET);
    // Parent and child share one file position, left after the last byte written, hence the return
    // to the start before reading.
    result.errors = drain(errors_fd);
    ::close(errors_fd);
    return result;
}

std::string console_bytes(std::string_view message)
{
    std::string bytes = "\r\n\r\nCOMPILING QELSET.DAT\r\n";
    bytes += "\r\n";
    bytes += message;
    bytes += "\r\n\r\n";
    return bytes;
}

ScratchFolder::ScratchFolder()
{
    std::string pattern = (fs::temp_directory_path() / "qel-e2e-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string read_bytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void write_bytes(const fs::path& file, std::string_view bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

std::vector<std::string> entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> staged_leftovers(const fs::path& folder)
{
    std::vector<std::string> names = entries(folder);
    std::erase_if(names, [](const std::string& name) {
        // The first character that is no upper-case hexadecimal digit must be the dot at index 8.
        // 0012AB3F.QNW stays in the list, while QELSET01.QNW is dropped, as its Q at index 0 is no
        // such digit.
        return name.size() != 12 || !name.ends_with(".QNW") || name.find_first_not_of("0123456789ABCDEF") != 8;
    });
    return names;
}

pid_t feed_named_pipe(const fs::path& path, std::string_view bytes, std::size_t piece_size)
{
    if (::mkfifo(path.c_str(), 0644) != 0)
        throw std::runtime_error("mkfifo failed");
    // The pipe exists before the fork, so the caller can open it as soon as this returns. The
    // child has its own copy of bytes.
    const pid_t writer = ::fork();
    if (writer < 0)
        throw std::runtime_error("fork failed");
    if (writer != 0)
        return writer;
    // The reader may stop before the last piece; that is no failure of the feeding.
    ::signal(SIGPIPE, SIG_IGN);
    ::alarm(HANG_SECONDS);
    // Blocks until someone opens the pipe for reading; if nobody does, the alarm ends the child
    // and wait_for_writer returns false.
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0)
        ::_exit(2);
    // Ten bytes in pieces of 4 go out as 4, 4 and 2. piece_size must be above zero, or at would
    // never advance.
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

fs::path corpus_folder() { return fs::path(QEL_SOURCE_DIR) / "tests" / "corpus"; }

Expected expected_outcome(const std::string& name)
{
    std::istringstream text(read_bytes(corpus_folder() / (name + ".expected")));
    Expected expected;
    std::getline(text, expected.message);
    std::string table;
    // Reads into a number, since a char would take single characters: "0D 1A" gives the two bytes
    // 13 and 26. With no bytes listed, table stays unset.
    for (unsigned byte; text >> std::hex >> byte;)
        table += static_cast<char>(byte);
    if (!table.empty())
        expected.table = table;
    return expected;
}

} // namespace qel::e2e
