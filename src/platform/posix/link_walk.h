// Finding the file a name for writing stands for, one folder and one link at a time, so that a
// link planted in a shared folder by someone else is never followed.
#pragma once

#include <climits>

namespace qel {

// The folder a name ends in, open as a path descriptor, and the last part of the name.
struct FinalName {
    int folder = -1;
    char name[NAME_MAX + 1] {};
};

enum class WalkEnd {
    Found,       // final holds a name that is no link (it may not exist)
    PlantedLink, // a link in a sticky folder anyone may write, owned by neither us nor the folder's owner
    Failed,      // anything else: no such folder, a loop, a folder as the last part, ...
};

// Walks path from the current folder or the root. Every link on the way, the last part's links
// included, is read through a descriptor of the link itself, so the rule applies to the very link
// that is followed. On Found the caller owns final.folder and closes it.
WalkEnd walk_to_final(const char* path, FinalName& final);

} // namespace qel
