// The walk to the file a name stands for. The kernel follows no link here: each one is opened as
// itself, judged by its owner and its folder, and read through that same descriptor, so no other
// process can swap it between the judgement and the reading.
#include "platform/posix/link_walk.h"

#include "platform/posix/kernel_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qel {

namespace {

constexpr int MAX_LINKS = 40; // as many as the kernel follows in one name
constexpr int PART_FLAGS = O_PATH | O_NOFOLLOW | O_CLOEXEC;
constexpr int FOLDER_FLAGS = O_PATH | O_DIRECTORY | O_CLOEXEC;

// In a folder that anyone may write to and whose sticky bit keeps each name its owner's, a link is
// followed only when it is ours or the folder owner's: anyone else may have planted it there.
bool may_follow(int folder, const struct stat& link)
{
    struct stat status;
    if (kernel::fstatat(folder, "", &status, AT_EMPTY_PATH) != 0)
        return false;
    const bool shared = (status.st_mode & S_ISVTX) != 0 && (status.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == status.st_uid;
}

// Opens the last part of the name, which no link is followed to. The open asked not to wait (for
// a pipe no one reads), but a regular file that another program holds a lease on (a file server's
// oplock or delegation) refuses such an open at once, after asking the holder to let go: that
// file is opened again, waiting until the holder has let go.
int open_final(int folder, const char* name, int flags)
{
    const int file = kernel::openat(folder, name, flags | O_NOFOLLOW);
    if (file >= 0 || errno != EWOULDBLOCK || (flags & O_NONBLOCK) == 0)
        return file;
    const int path = kernel::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (path < 0)
        return -1;
    struct stat status;
    int reopened = -1;
    if (kernel::fstat(path, &status) == 0 && S_ISREG(status.st_mode)) {
        // Opened again as the very file looked at, not by its name, which may change meanwhile.
        char by_descriptor[32];
        std::snprintf(by_descriptor, sizeof by_descriptor, "/proc/self/fd/%d", path);
        reopened = kernel::open(by_descriptor, flags & ~O_NONBLOCK);
    } else {
        errno = EWOULDBLOCK;
    }
    const int open_error = errno;
    kernel::close(path);
    errno = open_error;
    return reopened;
}

// The walk's state: the folder reached so far and the part of the name still to go.
struct Walk {
    int folder = -1;
    char rest[PATH_MAX]; // written before it is read: zeroed, it cost every run 520 instructions
    std::size_t at = 0;
    int links = 0;

    ~Walk()
    {
        if (folder >= 0)
            kernel::close(folder);
    }

    void move_to(int next)
    {
        if (folder >= 0)
            kernel::close(folder);
        folder = next;
    }

    // Hands the folder reached over to final.
    WalkEnd found(FinalName& final, const char* name, std::size_t length, int file)
    {
        final.folder = folder;
        final.file = file;
        folder = -1;
        std::memcpy(final.name, name, length + 1);
        return WalkEnd::Found;
    }

    // Puts the link's text in place of the part just read, before what follows it.
    bool splice(int link, std::size_t part_end)
    {
        char target[PATH_MAX];
        const ssize_t length = ::readlinkat(link, "", target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target)
            return false;
        target[length] = '\0';
        char joined[PATH_MAX];
        const int size = std::snprintf(joined, sizeof joined, "%s%s", target, rest + part_end);
        if (size < 0 || static_cast<std::size_t>(size) >= sizeof joined)
            return false;
        std::memcpy(rest, joined, static_cast<std::size_t>(size) + 1);
        at = 0;
        if (target[0] == '/') {
            const int root = kernel::open("/", FOLDER_FLAGS);
            if (root < 0)
                return false;
            move_to(root);
        }
        return true;
    }
};

} // namespace

WalkEnd walk_to_final(const char* path, int open_flags, FinalName& final)
{
    Walk walk;
    const std::size_t size = ::strnlen(path, sizeof walk.rest);
    if (size == 0 || size == sizeof walk.rest)
        return WalkEnd::Failed;
    std::memcpy(walk.rest, path, size + 1);
    walk.folder = path[0] == '/' ? kernel::open("/", FOLDER_FLAGS) : AT_FDCWD;
    if (walk.folder == -1)
        return WalkEnd::Failed;
    for (;;) {
        while (walk.rest[walk.at] == '/')
            ++walk.at;
        const char* part = walk.rest + walk.at;
        const std::size_t length = std::strcspn(part, "/");
        const std::size_t part_end = walk.at + length;
        if (length == 0 || length > NAME_MAX)
            return WalkEnd::Failed; // the name ends in a folder, or a part is too long
        const bool last = walk.rest[part_end] == '\0';
        char name[NAME_MAX + 1];
        std::memcpy(name, part, length);
        name[length] = '\0';

        if (last) {
            // The file itself, unless the name is a link: that is refused here and read below.
            int file = open_final(walk.folder, name, open_flags);
            if (file < 0 && errno == EACCES && (open_flags & O_ACCMODE) == O_RDWR) // one that may only be written
                file = open_final(walk.folder, name, (open_flags & ~O_ACCMODE) | O_WRONLY);
            if (file >= 0 || errno == ENOENT)
                return walk.found(final, name, length, file);
            if (errno != ELOOP)
                return WalkEnd::Failed;
        }
        const int fd = kernel::openat(walk.folder, name, PART_FLAGS);
        struct stat status;
        if (fd < 0 || kernel::fstat(fd, &status) != 0) {
            if (fd >= 0)
                kernel::close(fd);
            return WalkEnd::Failed;
        }
        if (S_ISLNK(status.st_mode)) {
            const bool allowed = may_follow(walk.folder, status);
            const bool spliced = allowed && ++walk.links <= MAX_LINKS && walk.splice(fd, part_end);
            kernel::close(fd);
            if (!allowed)
                return WalkEnd::PlantedLink;
            if (!spliced)
                return WalkEnd::Failed;
            continue;
        }
        if (last || !S_ISDIR(status.st_mode)) {
            kernel::close(fd); // the last part became something else meanwhile, or a file is used as a folder
            return WalkEnd::Failed;
        }
        walk.move_to(fd);
        walk.at = part_end;
    }
}

} // namespace qel
