// Replacing a file safely. Where the new file can be made the same as the old one, the new content
// goes to a fresh file beside it and is renamed over it only once it is whole and on disk. Where it
// cannot, the old file is rewritten in place with its old bytes kept, so that it ends either whole
// and new or as it was.
#pragma once

#include "platform/posix/in_place.h"
#include "platform/posix/link_walk.h"
#include "platform/posix/staged_names.h"

#include <cstdint>
#include <sys/stat.h>

namespace qel {

class StagedFile {
public:
    // Only the names' first bytes are set: the pool's two files zeroed whole cost every run 150
    // instructions.
    StagedFile() { name_[0] = staged_name_[0] = '\0'; }

    // Opens the file that a create of path writes to and gives its descriptor, or -1.
    // update is left null when the descriptor is written directly, as for a device or a pipe.
    // Fails, changing nothing, where the old file may not be written: a folder, a file with no
    // write permission at all (also for root), one the user may not write, or a link that someone
    // else planted in a shared folder.
    static int create(const char* path, StagedFile*& update);
    // True when the last create that failed met such a planted link.
    static bool refused_planted_link();
    // Why the last create that failed refused the old file, where errno alone would mislead (a
    // file that may only be written, one too large to keep for a rewrite in place), or null.
    static const char* refusal_reason();

    // The handle's operations; an in-place update holds its bytes in memory until the commit.
    int write(int fd, const std::uint8_t* bytes, int count);
    int read(int fd, std::uint8_t* bytes, int count);
    long seek(int fd, long offset, int whence);

    // Closes the descriptor and puts the new content in place when every write was whole. Gives
    // 0, or -1 with the old file as it was and no staged file left.
    int commit(int fd);

    // Removes a staged file not yet renamed into place. Async-signal-safe.
    static void remove_pending();

private:
    enum class Route {
        Staged,  // a new file beside the old one, renamed over it
        InPlace, // the old file itself, rewritten from kept bytes
        Linked,  // a new file without a name, given one at the end (a folder that only grows)
        Direct,  // a device or a pipe, written as it is
    };

    bool choose_route();
    bool stage(const struct stat* old);
    bool name_staged();
    void drop_staged();
    int commit_staged(int fd);
    int commit_linked(int fd);
    void release();

    Route route_ = Route::Staged;
    bool in_use_ = false;
    bool damaged_ = false; // a write failed or fell short
    int folder_ = -1;      // the folder the file's name is in, as a path descriptor
    int old_ = -1;         // the old file, open for reading and writing, or -1 when there is none
    int staged_ = -1;
    char name_[NAME_MAX + 1];
    char staged_name_[STAGED_NAME_SIZE]; // empty while the staged file has no name yet
    ByteBuffer content_;                 // the new bytes, for an in-place update
};

} // namespace qel
