// Copying what makes a file the one it is, apart from its bytes, onto its replacement.
#include "platform/posix/file_likeness.h"

#include <cerrno>
#include <cstring>
#include <sys/xattr.h>
#include <unistd.h>

namespace qel {

namespace {

// Lists and values larger than this are not copied: the file is then written in place instead.
constexpr std::size_t ATTRIBUTE_ROOM = std::size_t { 64 } * 1024;

struct AttributeList {
    char names[ATTRIBUTE_ROOM] {};
    ssize_t size = 0;

    // False when the list cannot be read; a file system without attributes gives an empty list.
    bool read(int fd)
    {
        size = ::flistxattr(fd, names, sizeof names);
        if (size < 0 && (errno == ENOTSUP || errno == ENODATA))
            size = 0;
        return size >= 0;
    }

    bool holds(const char* name) const
    {
        for (const char* at = names; at < names + size; at += std::strlen(at) + 1)
            if (std::strcmp(at, name) == 0)
                return true;
        return false;
    }
};

// Too large for the stack; one copy runs at a time. Zero-filled statics outside any function, so
// neither a guard on first use (and the exception machinery it brings) nor start-up code sets
// them up.
AttributeList old_list, new_list;
char value[ATTRIBUTE_ROOM];

bool copy_attributes(int old_fd, int fd)
{
    if (!old_list.read(old_fd) || !new_list.read(fd))
        return false;
    for (const char* name = new_list.names; name < new_list.names + new_list.size; name += std::strlen(name) + 1)
        if (!old_list.holds(name) && ::fremovexattr(fd, name) != 0)
            return false; // one the folder's defaults gave the new file
    for (const char* name = old_list.names; name < old_list.names + old_list.size; name += std::strlen(name) + 1) {
        const ssize_t size = ::fgetxattr(old_fd, name, value, sizeof value);
        if (size < 0 || ::fsetxattr(fd, name, value, static_cast<std::size_t>(size), 0) != 0)
            return false;
    }
    return true;
}

} // namespace

bool make_like(int old_fd, const struct stat& old, int fd)
{
    struct stat status;
    if (::fstat(fd, &status) != 0)
        return false;
    if ((status.st_uid != old.st_uid || status.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    // The bits last: an access control list sets some of them, and the old bits agree with the old list.
    if (!copy_attributes(old_fd, fd) || ::fchmod(fd, old.st_mode & 07777) != 0 || ::fstat(fd, &status) != 0)
        return false;
    return status.st_uid == old.st_uid && status.st_gid == old.st_gid && status.st_mode == old.st_mode;
}

} // namespace qel
