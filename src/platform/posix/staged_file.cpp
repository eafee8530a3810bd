// Staged replacement of a file. The old file is never cut or written before the new one is
// complete; a failure at any step removes the staged file and leaves the old one as it was.
#include "platform/posix/staged_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qel {

namespace {

StagedFile pool[2];

// The staged file a signal handler must remove if the run ends before it is renamed into place.
std::atomic<const char*> pending { nullptr };

constexpr int CREATE_MODE = 0666; // the user's umask applies, as for any new file

int open_in_place(const char* path)
{
    return ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, CREATE_MODE);
}

// The folder a path's file lives in, written into folder.
void folder_of(const char* path, char* folder, std::size_t size)
{
    const char* slash = std::strrchr(path, '/');
    if (!slash)
        std::snprintf(folder, size, ".");
    else if (slash == path)
        std::snprintf(folder, size, "/");
    else
        std::snprintf(folder, size, "%.*s", static_cast<int>(slash - path), path);
}

// Makes a new file beside target with a name no other file has; gives its descriptor, or -1.
int create_beside(const char* target, char* temporary, std::size_t size)
{
    char folder[PATH_MAX];
    folder_of(target, folder, sizeof folder);
    const char* slash = std::strrchr(target, '/');
    const char* base = slash ? slash + 1 : target;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::snprintf(temporary, size, "%s/.%s.%ld.%u.new", folder, base, static_cast<long>(::getpid()), attempt);
        const int fd = ::open(temporary, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, CREATE_MODE);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void sync_folder_of(const char* path)
{
    char folder[PATH_MAX];
    folder_of(path, folder, sizeof folder);
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd); // the rename has happened; a failure here changes nothing already done
        ::close(fd);
    }
}

} // namespace

int StagedFile::create(const char* path, StagedFile*& staged)
{
    staged = nullptr;
    StagedFile* slot = nullptr;
    for (StagedFile& candidate : pool) {
        if (!candidate.in_use_) {
            slot = &candidate;
            break;
        }
    }
    if (!slot)
        return -1;

    struct stat link_status;
    const bool exists = ::lstat(path, &link_status) == 0;
    // A link is followed: its target gets the new content and the link stays. A dangling link is
    // created through, as a plain create would.
    if (exists && S_ISLNK(link_status.st_mode) && !::realpath(path, slot->target_))
        return open_in_place(path);
    if (!exists || !S_ISLNK(link_status.st_mode))
        std::snprintf(slot->target_, sizeof slot->target_, "%s", path);

    struct stat status;
    const bool target_exists = ::stat(slot->target_, &status) == 0;
    if (target_exists) {
        if (S_ISDIR(status.st_mode))
            return -1;
        if (!S_ISREG(status.st_mode))
            return open_in_place(slot->target_); // a device or a pipe is written where it is
        // No write bit at all is the read-only mark: it holds for root too.
        if ((status.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, slot->target_, W_OK, AT_EACCESS) != 0)
            return -1;
    }

    // A signal that ends the program between the creation of the staged file and its record as
    // pending would leave the file behind, so none is taken in between.
    sigset_t every_signal, mask_before;
    sigfillset(&every_signal);
    ::sigprocmask(SIG_BLOCK, &every_signal, &mask_before);
    const int fd = create_beside(slot->target_, slot->temporary_, sizeof slot->temporary_);
    const int create_error = errno;
    if (fd >= 0)
        pending.store(slot->temporary_);
    ::sigprocmask(SIG_SETMASK, &mask_before, nullptr);
    if (fd < 0) {
        // The folder takes no new file; an old file that may be written is rewritten in place.
        const bool folder_refuses = create_error == EACCES || create_error == EPERM;
        return target_exists && folder_refuses ? open_in_place(slot->target_) : -1;
    }
    if (target_exists) {
        if (::geteuid() == 0)
            (void)::fchown(fd, status.st_uid, status.st_gid);
        (void)::fchmod(fd, status.st_mode & 07777);
    }
    slot->in_use_ = true;
    slot->damaged = false;
    staged = slot;
    return fd;
}

int StagedFile::commit(int fd)
{
    in_use_ = false;
    bool whole = !damaged;
    whole = ::fsync(fd) == 0 && whole;
    whole = ::close(fd) == 0 && whole;
    whole = whole && ::rename(temporary_, target_) == 0;
    if (!whole)
        ::unlink(temporary_);
    // Cleared only now, so that a break at any moment before leaves no staged file behind.
    pending.store(nullptr);
    if (!whole)
        return -1;
    sync_folder_of(target_);
    return 0;
}

void StagedFile::remove_pending()
{
    const char* path = pending.load();
    if (path)
        ::unlink(path);
}

} // namespace qel
