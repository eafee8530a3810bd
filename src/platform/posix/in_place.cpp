// The in-place rewrite, one at a time, and how the old bytes are kept for it.
#include "platform/posix/in_place.h"

#include "platform/posix/kernel_files.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qel {

namespace {

// Every signal that could end the program waits while this lives. A file-size limit is reported
// as a failed write instead of ending the program halfway through.
class HeldBreaks {
public:
    HeldBreaks()
    {
        sigset_t every_signal;
        sigfillset(&every_signal);
        sigdelset(&every_signal, SIGXFSZ); // ignored instead: a blocked one would wait and then end us
        ::sigprocmask(SIG_BLOCK, &every_signal, &mask_before_);
        struct sigaction ignore { };
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, &size_limit_before_);
    }
    ~HeldBreaks()
    {
        ::sigaction(SIGXFSZ, &size_limit_before_, nullptr);
        ::sigprocmask(SIG_SETMASK, &mask_before_, nullptr);
    }
    HeldBreaks(const HeldBreaks&) = delete;
    HeldBreaks& operator=(const HeldBreaks&) = delete;

private:
    sigset_t mask_before_;
    struct sigaction size_limit_before_;
};

// One rewrite of a file at a time, from the read of its old bytes to their putting back: two runs
// rewriting the same table at once could otherwise leave one's old bytes over the other's new
// ones. The wait is outside the held breaks, so a break still ends a run that waits.
class OneRewriteAtATime {
public:
    explicit OneRewriteAtATime(int fd)
        : fd_(fd)
    {
        // A file system without these locks has no other run to keep out either.
        while (kernel::flock(fd_, LOCK_EX) != 0 && errno == EINTR) { }
    }
    ~OneRewriteAtATime() { kernel::flock(fd_, LOCK_UN); }
    OneRewriteAtATime(const OneRewriteAtATime&) = delete;
    OneRewriteAtATime& operator=(const OneRewriteAtATime&) = delete;

private:
    int fd_;
};

// Writes from the start of the file; gives how many bytes were placed.
std::size_t write_from_start(int fd, const std::uint8_t* bytes, std::size_t count)
{
    std::size_t placed = 0;
    while (placed < count) {
        const ssize_t put = ::pwrite(fd, bytes + placed, count - placed, static_cast<off_t>(placed));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        placed += static_cast<std::size_t>(put);
    }
    return placed;
}

bool set_length(int fd, std::size_t length)
{
    struct stat status;
    if (kernel::fstat(fd, &status) == 0 && static_cast<std::size_t>(status.st_size) == length)
        return true; // setting the same length would still be refused beyond a file-size limit
    return ::ftruncate(fd, static_cast<off_t>(length)) == 0;
}

} // namespace

bool keep_file(ByteBuffer& buffer, int fd)
{
    struct stat status;
    if (kernel::fstat(fd, &status) != 0 || status.st_size < 0)
        return false;
    const auto length = static_cast<std::size_t>(status.st_size);
    std::uint8_t* room = length <= ByteBuffer::LIMIT ? buffer.room_for(length) : nullptr;
    if (!room)
        return false;
    std::size_t kept = 0;
    while (kept < length) {
        const ssize_t got = ::pread(fd, room + kept, length - kept, static_cast<off_t>(kept));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            buffer.clear();
            return false;
        }
        if (got == 0)
            break; // it became shorter meanwhile: what is there is what is kept
        kept += static_cast<std::size_t>(got);
    }
    buffer.filled(kept);
    return true;
}

int rewrite_in_place(int fd, const ByteBuffer& content)
{
    const OneRewriteAtATime one(fd);
    ByteBuffer old; // read only now, so that what is put back is what this run wrote over
    if (!keep_file(old, fd))
        return -1;
    const HeldBreaks held;
    const std::size_t placed = write_from_start(fd, content.data(), content.size());
    bool whole = placed == content.size();
    // Cut only once the new bytes are all there, so the file is never shorter than either content.
    const bool cut = whole && content.size() < old.size();
    whole = whole && set_length(fd, content.size());
    whole = whole && kernel::fsync(fd) == 0;
    if (whole)
        return 0;
    // Only what was written over needs its old bytes back: beyond a file-size limit no byte was
    // changed, and none may be written.
    const std::size_t changed = cut ? old.size() : std::min(placed, old.size());
    write_from_start(fd, old.data(), changed);
    set_length(fd, old.size());
    kernel::fsync(fd);
    return -1;
}

} // namespace qel
