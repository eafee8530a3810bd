// Routing the job's file operations: the settings file is the one already open, the table goes to
// memory.
#include "qel/job_files.h"

#include "control/messages.h"
#include "table/table_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qel::tool {

void JobFiles::note_read_error()
{
    read_error = errno != 0 ? std::strerror(errno) : "the host refused a read"; // the host's own reason
}

void JobFiles::find_refusal()
{
    if (!read_error.empty())
        return;
    std::uint8_t buffer[1];
    const std::uint8_t* block = buffer;
    const int got = read_file_block(handle_, buffer, 1, block);
    if (got > 0)
        SEEK_FILE(handle_, -got, FROM_CURRENT);
}

int JobFiles::OPEN_FILE(std::string_view name, int access_mode)
{
    return name == SETTINGS_FILE_NAME && access_mode == READ_ONLY ? handle_ : FAILED;
}

int JobFiles::CREATE_FILE(std::string_view name, int /*attribute*/)
{
    if (name != TABLE_FILE_NAME)
        return FAILED;
    table_length = 0;
    return table_handle_;
}

int JobFiles::WRITE_FILE(int handle, const std::uint8_t* buffer, int count)
{
    if (handle != table_handle_ || count < 0)
        return FAILED;
    const auto placed = std::min(static_cast<std::size_t>(count), table.size() - table_length);
    std::copy(buffer, buffer + placed, table.begin() + static_cast<long>(table_length));
    table_length += placed;
    return static_cast<int>(placed);
}

int JobFiles::CLOSE_FILE(int handle)
{
    // The settings file stays open for the caller, who opened it.
    return handle == handle_ || handle == table_handle_ ? 0 : FAILED;
}

} // namespace qel::tool
