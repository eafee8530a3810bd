// The DOS host's file services: one INT 21h call an operation, with a read-ahead for the file
// opened for reading, and a created file staged beside the old one until it is whole.
#pragma once

#include "platform/asciiz_name.h"
#include "platform/dos/dos_read_ahead.h"
#include "platform/file_services.h"

namespace qel::dos {

// DOS cannot rename over an existing file, so a created file is written under a temporary name
// beside it (the name with the extension $$$, or $$1 to $$9 where that cannot be made), closed
// and, where DOS has the call, committed. Then the old file is renamed to a backup name ($$B),
// the new one to the name and the backup removed, with breaks held meanwhile; if the new one
// cannot take the name the old one is renamed back. A failure leaves the old file as it was and
// no temporary file; a power cut leaves the old file, or the backup and the complete new file
// (the next create puts the backup back), or the new file and the backup.
class DosFiles final : public FileServices {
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

    // Removes a staged file not yet put in place; where no DOS call may be made, leaves it for
    // the next run's create to cut to length 0.
    void abandon_staged(bool may_call_dos);
    // Function 68h (commit) came with DOS 3.30.
    void set_version(int major, int minor) { can_commit_ = major > 3 || (major == 3 && minor >= 30); }

private:
    int commit_staged();

    ReadAhead read_ahead_;
    bool can_commit_ = false;
    struct Staged {
        int handle = -1;
        bool damaged = false;  // a write failed or fell short
        bool replaces = false; // there is an old file to replace
        AsciizName target;
        AsciizName temporary;
        AsciizName backup;
    } staged_;
};

} // namespace qel::dos
