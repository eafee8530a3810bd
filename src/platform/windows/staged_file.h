// Replacing a file safely on Windows: the new content goes to a fresh file beside the old one,
// reaches the disk, and is moved over the old one only once it is whole. A table with other names
// (hard links) is written where it is instead, its old bytes kept to be put back.
#pragma once

#include "platform/windows/in_place.h"
#include "platform/windows/staged_names.h"

#include <windows.h>

namespace qel::windows {

class StagedFile {
public:
    // Makes the staged file for a create of target and gives its handle, or INVALID_HANDLE_VALUE
    // with nothing changed: where target is a folder, has the read-only attribute, leads through a
    // link in a folder others may write to, or no new file can be made beside it. Any other link
    // is followed: the file it leads to is the one replaced.
    static HANDLE create(const wchar_t* target, StagedFile*& staged);

    // Writes to the staged file, or for a table written in place to memory until the commit.
    int write(HANDLE handle, const std::uint8_t* bytes, int count);
    // Gives the new position, or -1.
    std::int64_t seek(HANDLE handle, std::int64_t offset, DWORD method);

    // When every write was whole, moves the staged file over the target by its handle, or
    // rewrites the target in place, and closes the handle. Gives 0, or -1 with the staged file
    // removed and the target as it was.
    int commit(HANDLE handle);

    // Removes the staged file not yet moved into place, if any, by its handle. Called by a break
    // handler once the main thread is stopped outside a guarded step; it makes no call that takes
    // a lock the stopped thread could hold.
    static void remove_pending();

    // Whether the last create was refused for a link in a folder others may write to.
    static bool refused_planted_link();

private:
    enum class Mode { Staged, InPlace };

    static HANDLE open_in_place(StagedFile& slot);
    static HANDLE stage(StagedFile& slot, DWORD attributes);
    bool move_into_place();
    int commit_in_place(HANDLE handle);

    static inline bool refused_planted_link_ = false;

    Mode mode_ = Mode::Staged;
    bool damaged_ = false; // a write failed or fell short
    bool in_use_ = false;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    wchar_t temporary_[MAX_PATH_UNITS];
    wchar_t target_[MAX_PATH_UNITS]; // the file a link leads to, where the name is one
    ByteBuffer old_;                 // in place: the bytes to put back on a failure
    ByteBuffer content_;             // in place: the new bytes, written at the commit
};

} // namespace qel::windows
