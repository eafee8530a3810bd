// Routing the job's file operations: reads to the open settings file, the table write to memory.
#include "qel/job_files.h"

#include "control/messages.h"
#include "table/table_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qel::tool {

int JobFiles::noted(int result)
{
    if (result < 0 && read_error.empty())
        read_error = errno != 0 ? std::strerror(errno) : "the host refused a read";
    return result;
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

int JobFiles::READ_FILE(int handle, std::uint8_t* buffer, int count)
{
    if (handle != handle_)
        return FAILED;
    errno = 0;
    return noted(input_.READ_FILE(handle, buffer, count));
}

int JobFiles::read_file_block(int handle, std::uint8_t* buffer, int count, const std::uint8_t*& block)
{
    if (handle != handle_)
        return FAILED;
    errno = 0;
    return noted(input_.read_file_block(handle, buffer, count, block));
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

std::int32_t JobFiles::SEEK_FILE(int handle, std::int32_t offset, int method)
{
    return handle == handle_ ? input_.SEEK_FILE(handle, offset, method) : FAILED;
}

int JobFiles::CLOSE_FILE(int handle)
{
    // The settings file stays open for the caller, who opened it.
    return handle == handle_ || handle == table_handle_ ? 0 : FAILED;
}

} // namespace qel::tool
