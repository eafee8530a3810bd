// Replacing a file safely on Windows: the new content goes to a fresh file beside the old one,
// reaches the disk, and is moved over the old one only once it is whole.
#pragma once

#include <windows.h>

namespace qel::windows {

class StagedFile {
public:
    // Makes the staged file for a create of target and gives its handle, or INVALID_HANDLE_VALUE
    // with nothing changed: where target is a folder or has the read-only attribute, or no new
    // file can be made beside it.
    static HANDLE create(const wchar_t* target, StagedFile*& staged);

    // Flushes and closes the handle and, when every write was whole, moves the staged file over
    // the target. Gives 0, or -1 with the staged file removed and the target as it was.
    int commit(HANDLE handle);

    // Removes the staged file not yet moved into place, if any, by its handle. Called by a break
    // handler once the main thread is stopped outside a guarded step; it makes no call that takes
    // a lock the stopped thread could hold.
    static void remove_pending();

    bool damaged = false; // a write failed or fell short

private:
    wchar_t temporary_[MAX_PATH + 64];
    wchar_t target_[MAX_PATH];
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    bool in_use_ = false;
};

} // namespace qel::windows
