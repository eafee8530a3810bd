// Claiming a free virtual console: the kernel names the first console nobody has open, and a lock
// on its device settles which of two tests that asked at the same moment takes it.
#include "support/free_console.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace qel::test {

namespace {

// Each lost race leaves one more console in use, so a few asks are enough.
constexpr int ASKS = 16;

std::string failure(const std::string& what) { return what + ": " + std::strerror(errno); }

} // namespace

FreeConsole::FreeConsole()
{
    if (::geteuid() != 0) {
        why_none_ = "needs root to open a virtual console";
        return;
    }
    // Any console answers the question; held open while asking, it keeps the one on the screen
    // counted in use, so a test never takes the console someone may be looking at.
    const int any_console = ::open("/dev/tty0", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (any_console < 0) {
        why_none_ = failure("no Linux virtual console here: /dev/tty0");
        return;
    }
    claim(any_console);
    ::close(any_console);
    char type = 0;
    if (claim_ >= 0 && ::ioctl(claim_, KDGKBTYPE, &type) != 0) {
        why_none_ = failure(path_ + " has no keyboard");
        ::close(claim_);
        claim_ = -1;
        path_.clear();
    }
}

void FreeConsole::claim(int any_console)
{
    // A console another test has just opened and locked stays open here until the end, so that
    // the next ask passes over it.
    std::vector<int> lost;
    for (int ask = 0; ask < ASKS && claim_ < 0 && why_none_.empty(); ++ask) {
        int number = -1;
        if (::ioctl(any_console, VT_OPENQRY, &number) != 0 || number < 1) {
            why_none_ = "every virtual console is in use";
            break;
        }
        const std::string path = "/dev/tty" + std::to_string(number);
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            why_none_ = failure(path);
        } else if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            claim_ = fd;
            path_ = path;
        } else {
            lost.push_back(fd);
        }
    }
    for (const int fd : lost)
        ::close(fd);
    if (claim_ < 0 && why_none_.empty())
        why_none_ = "other tests took every free virtual console offered";
}

FreeConsole::~FreeConsole()
{
    if (claim_ >= 0)
        ::close(claim_); // the lock goes with it
}

} // namespace qel::test
