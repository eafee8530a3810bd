// Making a new file the same as an old one in everything a rename would otherwise change: owner,
// group, permission bits, extended attributes (access control lists and security labels too), the
// inode flags chattr sets and a DOS disk's hidden, system and archive attributes.
#pragma once

#include <sys/stat.h>

namespace qel {

// Gives the file open as fd the old file's owner, group, bits, extended attributes, inode flags and
// DOS attributes, and drops any attribute or flag the old file lacks. False when any of it cannot be had: the file
// is then unlike the old one and must not replace it.
bool make_like(int old_fd, const struct stat& old, int fd);

} // namespace qel
