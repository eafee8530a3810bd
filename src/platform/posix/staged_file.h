// Replacing a file safely: the new content goes to a fresh file beside the old one and is renamed
// over it only once it is whole and on disk.
#pragma once

#include <climits>

namespace qel {

class StagedFile {
public:
    // Opens the file that a create of path writes to and gives its descriptor, or -1.
    // staged is set when the descriptor belongs to a staged file, and left null when the file
    // is written in place: a device or pipe, or a folder where no new file can be made.
    // Fails, changing nothing, where the old file may not be written: a folder, a file with no
    // write permission at all (also for root), or one the user may not write.
    static int create(const char* path, StagedFile*& staged);

    // Closes the descriptor and, when every write was whole and reached the disk, renames the staged
    // file into place. Gives 0, or -1 with the staged file removed and the old file unchanged.
    int commit(int fd);

    // Removes a staged file not yet renamed into place. Async-signal-safe.
    static void remove_pending();

    bool damaged = false; // a write failed or fell short

private:
    char temporary_[PATH_MAX + 64];
    char target_[PATH_MAX];
    bool in_use_ = false;
};

} // namespace qel
