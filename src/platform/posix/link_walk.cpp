// The walk to the file a name stands for. The kernel follows no link here: each one is opened as
// itself, judged by its owner and its folder, and read through that same descriptor, so no other
// process can swap it between the judgement and the reading.
#include "platform/posix/link_walk.h"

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
    if (::fstat(folder, &status) != 0)
        return false;
    const bool shared = (status.st_mode & S_ISVTX) != 0 && (status.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == status.st_uid;
}

// The walk's state: the folder reached so far and the part of the name still to go.
struct Walk {
    int folder = -1;
    char rest[PATH_MAX] {};
    std::size_t at = 0;
    int links = 0;

    ~Walk()
    {
        if (folder >= 0)
            ::close(folder);
    }

    void move_to(int next)
    {
        ::close(folder);
        folder = next;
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
            const int root = ::open("/", FOLDER_FLAGS);
            if (root < 0)
                return false;
            move_to(root);
        }
        return true;
    }
};

} // namespace

WalkEnd walk_to_final(const char* path, FinalName& final)
{
    Walk walk;
    const int size = std::snprintf(walk.rest, sizeof walk.rest, "%s", path);
    if (size <= 0 || static_cast<std::size_t>(size) >= sizeof walk.rest)
        return WalkEnd::Failed;
    walk.folder = ::open(path[0] == '/' ? "/" : ".", FOLDER_FLAGS);
    if (walk.folder < 0)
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

        const int fd = ::openat(walk.folder, name, PART_FLAGS);
        if (fd < 0) {
            if (!last || errno != ENOENT)
                return WalkEnd::Failed;
            final.folder = walk.folder; // a name still to be made
            walk.folder = -1;
            std::memcpy(final.name, name, length + 1);
            return WalkEnd::Found;
        }
        struct stat status;
        if (::fstat(fd, &status) != 0) {
            ::close(fd);
            return WalkEnd::Failed;
        }
        if (S_ISLNK(status.st_mode)) {
            const bool allowed = may_follow(walk.folder, status);
            const bool spliced = allowed && ++walk.links <= MAX_LINKS && walk.splice(fd, part_end);
            ::close(fd);
            if (!allowed)
                return WalkEnd::PlantedLink;
            if (!spliced)
                return WalkEnd::Failed;
            continue;
        }
        if (last && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
            ::close(fd);
            final.folder = walk.folder;
            walk.folder = -1;
            std::memcpy(final.name, name, length + 1);
            return WalkEnd::Found;
        }
        if (last || !S_ISDIR(status.st_mode)) {
            ::close(fd);
            return WalkEnd::Failed;
        }
        walk.move_to(fd);
        walk.at = part_end;
    }
}

} // namespace qel
