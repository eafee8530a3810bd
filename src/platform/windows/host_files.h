// The host's file services on Windows, through the wide-character Win32 file calls.
#pragma once

#include "platform/file_services.h"

namespace qel::windows {

// Files opened for reading are served from a read-ahead buffer, so the line reader's short reads
// and its moves back cost no system call. Bytes are read and written as they are: a 1Ah byte is
// data and CR LF stays CR LF.
//
// A created file is staged: its bytes go to a new file beside it, which is moved over the old one
// only when the handle is closed after every write was whole. Until then the old file is
// untouched, and a failure or an early end leaves it as it was.
class WindowsFiles final : public FileServices {
public:
    int OPEN_FILE(std::string_view name, int access_mode) override;
    int CREATE_FILE(std::string_view name, int attribute) override;
    int READ_FILE(int handle, std::uint8_t* buffer, int count) override;
    int read_file_block(int handle, std::uint8_t* buffer, int count, const std::uint8_t*& block) override;
    LentLine lend_line(int handle, std::uint8_t* buffer, int count) override;
    int WRITE_FILE(int handle, const std::uint8_t* buffer, int count) override;
    std::int32_t SEEK_FILE(int handle, std::int32_t offset, int method) override;
    int CLOSE_FILE(int handle) override;

    // Serves a system handle open for reading as OPEN_FILE would, or closes it and gives FAILED;
    // for the companion, which opens its inputs itself so that a failure can say why.
    int adopt_for_reading(void* system_handle);
};

// The staged file not yet moved into place, if any; for a break handler once the main thread is
// stopped.
void remove_staged_file();

// Whether the last CREATE_FILE was refused for a link in a folder that others may write to.
bool create_refused_planted_link();

} // namespace qel::windows
