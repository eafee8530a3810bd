// Staged file names: random, so that no number of killed runs uses them up, and locked while in
// use, so that a later run can tell a leftover from a file another run is writing.
#include "platform/posix/staged_names.h"

#include "platform/posix/kernel_files.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qel {

namespace {

constexpr char EXTENSION[] = ".QNW";
constexpr std::size_t DIGITS = 8;
// Each attempt draws 32 fresh bits; only another file of the same random name makes one fail.
constexpr int ATTEMPTS = 64;

unsigned random_bits()
{
    unsigned bits = 0;
    if (kernel::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == sizeof bits)
        return bits;
    // Without the kernel's source: the clock and the process, which differ between any two runs.
    static unsigned counter = 0;
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<unsigned>(now.tv_nsec) * 2654435761u ^ static_cast<unsigned>(::getpid()) << 16 ^ ++counter;
}

// A fresh name of eight random upper-case hexadecimal digits and the extension. The digits are
// made together in one word, each of the 32 bits' nibbles spread to a byte of its own: snprintf
// took the example's run about 900 user instructions for them, and digit by digit 20.
void draw_staged_name(char (&name)[STAGED_NAME_SIZE])
{
    constexpr std::uint64_t EACH = ~std::uint64_t { 0 } / 0xFF;
    std::uint64_t digits = random_bits();
    digits = (digits | digits << 16) & 0x0000FFFF0000FFFF;
    digits = (digits | digits << 8) & 0x00FF00FF00FF00FF;
    digits = (digits | digits << 4) & (EACH * 0x0F);               // byte k holds the kth nibble from the lowest
    const std::uint64_t letters = (digits + EACH * 6) >> 4 & EACH; // 1 in each byte of 10 to 15
    digits += EACH * '0' + letters * ('A' - '0' - 10);
    if constexpr (std::endian::native == std::endian::little)
        digits = __builtin_bswap64(digits); // the highest nibble first
    std::memcpy(name, &digits, DIGITS);
    std::memcpy(name + DIGITS, EXTENSION, sizeof EXTENSION);
}
static_assert(DIGITS + sizeof EXTENSION == STAGED_NAME_SIZE);

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

enum class Naming {
    Same,    // the name is the file open as fd
    Other,   // the name is gone, or is another file
    Unknown, // the name or the file could not be looked at
};

Naming naming_of(int folder, const char* name, int fd)
{
    struct stat by_name, opened;
    if (kernel::fstatat(folder, name, &by_name, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Naming::Other : Naming::Unknown;
    if (kernel::fstat(fd, &opened) != 0)
        return Naming::Unknown;
    return same_file(by_name, opened) ? Naming::Same : Naming::Other;
}

// True when the name in the folder is still the file open as fd.
bool still_named(int folder, const char* name, int fd) { return naming_of(folder, name, fd) == Naming::Same; }

// The lock is held by a live run's staged file; without it the run that made the file has ended.
// A shared lock is enough to tell, and it is the one a file opened for reading may take: NFS
// turns these locks into byte-range locks, and refuses an exclusive one without write access.
void remove_if_left_over(int folder, const char* name)
{
    const int fd = kernel::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return;
    struct stat status;
    if (kernel::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && kernel::flock(fd, LOCK_SH | LOCK_NB) == 0
        && still_named(folder, name, fd))
        ::unlinkat(folder, name, 0);
    kernel::close(fd);
}

} // namespace

// In any letter case: a DOS disk keeps one 8.3 name, which Linux shows in the case its mount
// options say (lower case under msdos, or vfat with shortname=lower). The extension is compared
// here, not by strcasecmp: the C library's choice of its strcasecmp at start-up and the call took
// the example's run 25 user instructions more.
bool is_staged_name(const char* name)
{
    for (std::size_t i = 0; i < DIGITS; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')))
            return false;
    }
    for (std::size_t i = 0; i < sizeof EXTENSION; ++i) { // the terminator too
        const char c = name[DIGITS + i];
        if ((c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c) != EXTENSION[i])
            return false;
    }
    return true;
}

int make_staged_file(int folder, int mode, char (&name)[STAGED_NAME_SIZE])
{
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        draw_staged_name(name);
        const int fd
            = kernel::openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // Another run's clean-up may have taken the file between its creation and the lock; then
        // it is gone or going, and a new name is drawn.
        const bool locked = kernel::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
        const Naming naming = locked ? naming_of(folder, name, fd) : Naming::Other;
        if (naming == Naming::Same)
            return fd;
        // Held by this run's lock, the name can only be this file: one that could not be looked
        // at goes, so that no file this run made stays behind.
        if (naming == Naming::Unknown)
            ::unlinkat(folder, name, 0);
        kernel::close(fd);
    }
    errno = EEXIST;
    return -1;
}

int name_staged_file(int folder, int fd, char (&name)[STAGED_NAME_SIZE])
{
    if (kernel::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return -1; // no other process knows a nameless file: nothing else can hold its lock
    char by_descriptor[32];
    std::snprintf(by_descriptor, sizeof by_descriptor, "/proc/self/fd/%d", fd);
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        draw_staged_name(name);
        // Naming a file by its descriptor alone needs the right to read any file; without it,
        // the name the kernel shows for the descriptor serves.
        if (::linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0
            || (errno != EEXIST && ::linkat(AT_FDCWD, by_descriptor, folder, name, AT_SYMLINK_FOLLOW) == 0))
            return 0;
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

bool remove_left_over_staged_files(int folder)
{
    const int listing = kernel::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return false;
    alignas(dirent64) char block[8192];
    for (ssize_t got; (got = kernel::getdents64(listing, block, sizeof block)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(block + at);
            at += entry->d_reclen;
            if ((entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN) && is_staged_name(entry->d_name))
                remove_if_left_over(folder, entry->d_name);
        }
    }
    kernel::close(listing);
    return true;
}

} // namespace qel
