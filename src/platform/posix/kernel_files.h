// The file calls every run makes, in line, with the C library's answer: the result, or -1 with
// errno set. A run on the example makes about thirty; through the C library's wrappers they took
// it 160 user instructions more.
#pragma once

#include "platform/posix/kernel_call.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>

namespace qel::kernel {

// Passes each wrapper's call number and arguments through file_call to kernel::call, then converts
// the raw answer here. A raw -2, for example, becomes errno 2 and a result of -1. Success leaves
// errno as it was, so test the result before reading errno. No wrapper retries: a caller that must
// outlast EINTR loops itself.
[[gnu::always_inline]] inline long answered(long result)
{
    if (result < 0) [[unlikely]] {
        errno = static_cast<int>(-result);
        return -1;
    }
    return result;
}

// Each argument is widened to long by its own type, so a negative int such as AT_FDCWD keeps its
// sign. Five arguments are the limit, which statx already reaches.
template <typename... Arguments> [[gnu::always_inline]] inline long file_call(long number, Arguments... arguments)
{
    return answered(call(number, arguments...));
}

inline int openat(int folder, const char* name, int flags, mode_t mode = 0)
{
    return static_cast<int>(file_call(SYS_openat, folder, name, flags, mode));
}

inline int open(const char* name, int flags, mode_t mode = 0)
{
    return kernel::openat(AT_FDCWD, name, flags, mode);
}

// Not to be repeated after EINTR: Linux has released the number by then, and another open may own
// it.
inline int close(int fd) { return static_cast<int>(file_call(SYS_close, fd)); }

inline ssize_t read(int fd, void* buffer, std::size_t count) { return file_call(SYS_read, fd, buffer, count); }

// May place fewer bytes than count, so a caller needing them all must continue from the result.
inline ssize_t write(int fd, const void* bytes, std::size_t count)
{
    return file_call(SYS_write, fd, bytes, count);
}

inline off_t lseek(int fd, off_t offset, int whence) { return file_call(SYS_lseek, fd, offset, whence); }

inline int fstatat(int folder, const char* name, struct stat* status, int flags)
{
    return static_cast<int>(file_call(SYS_newfstatat, folder, name, status, flags));
}

// AT_EMPTY_PATH asks about fd itself. Unqualified, the struct stat argument would also bring in
// the global fstatat and make the call ambiguous.
inline int fstat(int fd, struct stat* status) { return kernel::fstatat(fd, "", status, AT_EMPTY_PATH); }

inline int statx(int folder, const char* name, int flags, unsigned mask, struct statx* status)
{
    return static_cast<int>(file_call(SYS_statx, folder, name, flags, mask, status));
}

// A template because some requests take a pointer and others a plain number.
template <typename Argument> inline int ioctl(int fd, unsigned long request, Argument argument)
{
    return static_cast<int>(file_call(SYS_ioctl, fd, request, argument));
}

inline int fsync(int fd) { return static_cast<int>(file_call(SYS_fsync, fd)); }

inline int flock(int fd, int operation) { return static_cast<int>(file_call(SYS_flock, fd, operation)); }

inline int fchmod(int fd, mode_t mode) { return static_cast<int>(file_call(SYS_fchmod, fd, mode)); }

inline int renameat(int from_folder, const char* from, int to_folder, const char* to)
{
#if defined(SYS_renameat)
    return static_cast<int>(file_call(SYS_renameat, from_folder, from, to_folder, to));
#else
    // With flags 0, renameat2 acts as renameat, replacing an existing target.
    return static_cast<int>(file_call(SYS_renameat2, from_folder, from, to_folder, to, 0));
#endif
}

// Gives the bytes filled, 0 at the folder's end.
inline ssize_t getdents64(int fd, void* block, std::size_t size)
{
    return file_call(SYS_getdents64, fd, block, size);
}

inline ssize_t flistxattr(int fd, char* names, std::size_t size)
{
    return file_call(SYS_flistxattr, fd, names, size);
}

inline ssize_t getrandom(void* bytes, std::size_t count, unsigned flags)
{
    return file_call(SYS_getrandom, bytes, count, flags);
}

} // namespace qel::kernel
