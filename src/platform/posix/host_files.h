// The host's file services on POSIX.
#pragma once

#include "platform/file_services.h"

namespace qel {

// Files opened for reading are served from a read-ahead buffer, so the line reader's short reads
// and its moves back cost no system call, and pipes read as their bytes.
//
// A created file is staged: its bytes go to a new file beside it, which replaces the old one only
// when the handle is closed after every write was whole. Where a rename would lose something of
// the old file (its owner, another name of it, its attributes) or is not allowed, the old file is
// rewritten in place at the close instead, from kept bytes. Until the close the old file is
// untouched, and a failure or an early end leaves it as it was. A link planted in a shared folder
// by another user is not followed: the create fails.
class PosixFiles final : public FileServices {
public:
    int OPEN_FILE(std::string_view name, int access_mode) override;
    int CREATE_FILE(std::string_view name, int attribute) override;
    int READ_FILE(int handle, std::uint8_t* buffer, int count) override;
    int read_file_block(int handle, std::uint8_t* buffer, int count, const std::uint8_t*& block) override;
    LentLine lend_line(int handle, std::uint8_t* buffer, int count) override;
    int lend_held(int handle, int count, const std::uint8_t*& block) override;
    int WRITE_FILE(int handle, const std::uint8_t* buffer, int count) override;
    std::int32_t SEEK_FILE(int handle, std::int32_t offset, int method) override;
    int CLOSE_FILE(int handle) override;

    // Serves a descriptor opened elsewhere (standard input, which has no name of its own) as a
    // handle opened for reading, read ahead like any other. Gives the handle, or -1 with the
    // descriptor closed.
    int adopt_for_reading(int fd);
};

// The staged file not yet renamed into place, if any; safe to call from a signal handler.
void remove_staged_file();

// True when the last CREATE_FILE that failed met a link it would not follow, so a caller that
// explains its failures can say why.
bool create_refused_planted_link();

// Why the last CREATE_FILE that failed refused the old file where errno alone would mislead (a
// file that may be written but not read, one too large to rewrite in place), or null.
const char* create_refusal_reason();

} // namespace qel
