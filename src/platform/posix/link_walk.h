// Finding the file a name for writing stands for, one folder and one link at a time, so that a
// link planted in a shared folder by someone else is never followed.
#pragma once

#include <climits>

namespace qel {

// The folder a name ends in (a path descriptor, or AT_FDCWD for the current folder), the last
// part of the name, and the file of that name when it exists.
struct FinalName {
    int folder = -1;
    int file = -1;
    char name[NAME_MAX + 1]; // written by the walk before it is read: zeroed, it cost every run 32 instructions
};

enum class WalkEnd {
    Found,       // final holds a name that is no link (it may not exist)
    PlantedLink, // a link in a sticky folder anyone may write, owned by neither us nor the folder's owner
    Failed,      // anything else: no such folder, a loop, a folder as the last part, ...
};

// Walks path from the current folder or the root. Every link on the way, the last part's links
// included, is read through a descriptor of the link itself, so the rule applies to the very link
// that is followed. The file the name ends in is opened with open_flags (O_NOFOLLOW is added;
// for reading and writing, a file that may only be written is opened for writing); a file that is
// not there is no failure. On Found the caller owns final.folder and final.file.
WalkEnd walk_to_final(const char* path, int open_flags, FinalName& final);

} // namespace qel
