// Copying what makes a file the one it is, apart from its bytes, onto its replacement: the
// owner and bits, the extended attributes, and the flags and DOS attributes ioctls read and set.
#include "platform/posix/file_likeness.h"

#include "platform/posix/kernel_files.h"

#include <cerrno>
#include <cstring>
#include <linux/fs.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace qel {

namespace {

// Lists and values larger than this are not copied: the file is then written in place instead.
constexpr std::size_t ATTRIBUTE_ROOM = std::size_t { 64 } * 1024;

// Too large for the stack; one copy runs at a time. Zero-filled statics outside any function, so
// neither a guard on first use (and the exception machinery it brings) nor start-up code sets
// them up. Only what the kernel puts there touches them: with each list's size kept after it, the
// page each size lay in made every run's resident set 4 KB larger.
char old_names[ATTRIBUTE_ROOM], new_names[ATTRIBUTE_ROOM];
char value[ATTRIBUTE_ROOM];

struct AttributeList {
    char* names;
    ssize_t size = 0;

    // False when the list cannot be read; a file system without attributes gives an empty list.
    bool read(int fd)
    {
        size = kernel::flistxattr(fd, names, ATTRIBUTE_ROOM);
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

bool copy_attributes(int old_fd, int fd)
{
    AttributeList old_list { old_names }, new_list { new_names };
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

// The inode flags an owner sets with chattr on a file and a rename would lose: secure deletion,
// undeletion, compression, synchronous writes, no dump, no access times, data journalling, no tail
// merging, no copy on write. Append-only and immutable never reach here: such a file is not opened
// for writing.
constexpr unsigned COPIED_FLAGS = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL
    | FS_NOATIME_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOW_FL | FS_NOCOMP_FL;

// A DOS disk's attributes beside the read-only mark, which the permission bits already carry.
constexpr unsigned COPIED_DOS_ATTRIBUTES = ATTR_HIDDEN | ATTR_SYS | ATTR_ARCH;

// Gives fd the old file's bits among those copied, through a pair of ioctls that read and set a
// file's bits. A file system that knows no such bits (the old file's read is refused) has none to
// copy; one that knows them but will not take them makes the files unlike.
bool copy_bits(int old_fd, int fd, unsigned long get, unsigned long set, unsigned copied)
{
    unsigned old_bits = 0, bits = 0;
    if (kernel::ioctl(old_fd, get, &old_bits) != 0)
        return true;
    if (kernel::ioctl(fd, get, &bits) != 0)
        return (old_bits & copied) == 0;
    const unsigned wanted = (bits & ~copied) | (old_bits & copied); // and none the folder gave it alone
    if (wanted == bits)
        return true;
    return kernel::ioctl(fd, set, &wanted) == 0 && kernel::ioctl(fd, get, &bits) == 0
        && (bits & copied) == (old_bits & copied);
}

} // namespace

bool make_like(int old_fd, const struct stat& old, int fd)
{
    struct stat status;
    if (kernel::fstat(fd, &status) != 0)
        return false;
    if ((status.st_uid != old.st_uid || status.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    // The bits last: an access control list sets some of them, and the old bits agree with the old list.
    if (!copy_attributes(old_fd, fd) || kernel::fchmod(fd, old.st_mode & 07777) != 0)
        return false;
    if (!copy_bits(old_fd, fd, FS_IOC_GETFLAGS, FS_IOC_SETFLAGS, COPIED_FLAGS)
        || !copy_bits(old_fd, fd, FAT_IOCTL_GET_ATTRIBUTES, FAT_IOCTL_SET_ATTRIBUTES, COPIED_DOS_ATTRIBUTES)
        || kernel::fstat(fd, &status) != 0)
        return false;
    return status.st_uid == old.st_uid && status.st_gid == old.st_gid && status.st_mode == old.st_mode;
}

} // namespace qel
