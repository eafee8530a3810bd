// Start-up and termination on Linux: the virtual console's keyboard flags, an anonymous mapping
// as the working storage, and signal dispositions as the interrupt vectors.
#include "platform/posix/host_system.h"

#include "platform/posix/host_files.h"
#include "platform/posix/kernel_files.h"
#include "platform/posix/kernel_signals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace qel {

namespace {

// The signals taken over, in the order of taking over.
struct Vector {
    int signal;
    bool keeps_ignored; // a signal ignored at start (nohup, a background job) stays ignored
};

constexpr Vector VECTOR_TABLE[] = {
    { SIGINT, true },  // Ctrl-C
    { SIGQUIT, true }, // Ctrl-\, the terminal's other break key, stands for Ctrl-Break
    { SIGTERM, true },
    { SIGHUP, true },
    { SIGTSTP, true },
    { SIGCONT, false },
};

BreakHandlers handlers;
kernel_signals::Mask mask_at_start = 0;
bool holding = false;

constexpr kernel_signals::Mask taken_signals()
{
    kernel_signals::Mask set = 0;
    for (const Vector& vector : VECTOR_TABLE)
        set |= kernel_signals::of(vector.signal);
    return set;
}

void on_signal(int signal)
{
    const int saved_errno = errno;
    switch (signal) {
    case SIGINT:
        handlers.ctrl_c();
        break;
    case SIGQUIT:
        handlers.ctrl_break();
        break;
    case SIGTSTP:
        handlers.stop();
        break;
    case SIGCONT:
        handlers.resume();
        break;
    default:
        handlers.termination(signal);
        break;
    }
    errno = saved_errno;
}

// No handler runs inside another; the stop and resume handlers return into the run.
kernel_signals::Action own_action() { return kernel_signals::handled_by(on_signal, taken_signals(), SA_RESTART); }

void install(int signal) { kernel_signals::set_action(signal, own_action(), nullptr); }

void set_default(int signal) { kernel_signals::set_action(signal, kernel_signals::by_default(), nullptr); }

// Two runs on one console would each save the locks as the other left them, and the one ending
// last would leave the first's changes for good. The first run has the keyboard; a run that finds
// it claimed leaves it alone. Every open of /dev/tty shares one inode whatever terminal it stands
// for, so the claim is a lock on the byte numbered by the terminal's own device: it holds against
// runs on the same console only, and goes with the program's end however that comes.
bool claim_console(int fd)
{
    unsigned int device = 0;
    if (kernel::ioctl(fd, TIOCGDEV, &device) != 0)
        return false;
    struct flock claim { };
    claim.l_type = F_WRLCK;
    claim.l_whence = SEEK_SET;
    claim.l_start = static_cast<off_t>(device);
    claim.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &claim) == 0;
}

void change_mask(int how, int signal) { kernel_signals::change_mask(how, kernel_signals::of(signal), nullptr); }

} // namespace

int PosixSystem::major_version() { return 2; } // every Linux host has what the program needs

void PosixSystem::print_refusal(std::string_view text)
{
    while (kernel::write(1, text.data(), text.size()) < 0 && errno == EINTR) { }
}

void PosixSystem::end_without_code() { ::_exit(0); }

// The console's lock flags, as KDGKBLED gives them; bits 4 to 6 hold its default flags.
LockBits PosixSystem::lock_bits() const { return { LED_CAP, LED_NUM }; }

bool PosixSystem::get_keyboard_status(std::uint8_t& status)
{
    // Opened for writing, as the claim's write lock needs.
    const int fd = kernel::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char type = 0;
    char flags = 0;
    if (kernel::ioctl(fd, KDGKBTYPE, &type) != 0 || !claim_console(fd)
        || kernel::ioctl(fd, KDGKBLED, &flags) != 0) {
        kernel::close(fd);
        return false;
    }
    keyboard_ = fd;
    status = static_cast<std::uint8_t>(flags);
    return true;
}

bool PosixSystem::set_keyboard_status(std::uint8_t status)
{
    return keyboard_ >= 0 && kernel::ioctl(keyboard_, KDSKBLED, static_cast<unsigned long>(status)) == 0;
}

int PosixSystem::request_working_storage(std::size_t bytes)
{
    // Kept for the whole run and given back by the exit. The mapping is charged against the
    // address space at once, so a limit that cannot hold it refuses it here and not later.
    void* storage = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return storage == MAP_FAILED ? NOT_ENOUGH_MEMORY : 0;
}

void PosixSystem::hold_breaks()
{
    kernel_signals::change_mask(SIG_BLOCK, taken_signals(), &mask_at_start);
    holding = true;
}

void PosixSystem::take_over_vectors(const BreakHandlers& own)
{
    // Each signal's disposition is read and set in one call; one that must stay ignored is put
    // back at once. The signals are held meanwhile, so none is handled in between.
    if (!holding)
        hold_breaks();
    handlers = own;
    const kernel_signals::Action action = own_action();
    for (const Vector& vector : VECTOR_TABLE) {
        kernel_signals::Action previous {};
        kernel_signals::set_action(vector.signal, action, &previous);
        if (vector.keeps_ignored && previous.handler == SIG_IGN)
            kernel_signals::set_action(vector.signal, previous, nullptr);
    }
    kernel_signals::change_mask(SIG_SETMASK, mask_at_start, nullptr); // what waited is delivered now
    holding = false;
}

void PosixSystem::give_back_vectors()
{
    // Only the way out comes here, and a process's dispositions end with it: holding the signals
    // until the exit is all that is left to do, so no handler runs once the state is given back.
    // A termination that comes here sets its own signal's default before it raises it again.
    kernel_signals::change_mask(SIG_BLOCK, taken_signals(), nullptr);
}

void PosixSystem::abandon_work() { remove_staged_file(); }

void PosixSystem::stop_program()
{
    // Stopped by the default action of the signal itself, so that the shell sees a stopped job.
    set_default(SIGTSTP);
    ::raise(SIGTSTP); // waits, blocked while this handler runs
    change_mask(SIG_UNBLOCK, SIGTSTP);
    change_mask(SIG_BLOCK, SIGTSTP);
    install(SIGTSTP);
}

void PosixSystem::end_by_signal(int signal)
{
    set_default(signal);
    ::raise(signal);
    change_mask(SIG_UNBLOCK, signal);
    ::_exit(128 + signal); // only if the signal did not end the program
}

} // namespace qel
