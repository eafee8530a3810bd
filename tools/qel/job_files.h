// The files the job sees when the tool runs it: the settings file already open on the host, and
// a table file kept in memory, since the tool decides itself whether and where a table goes.
#pragma once

#include "platform/file_services.h"
#include "table/qel_table.h"

#include <cstdint>
#include <string>

namespace qel::tool {

class JobFiles final : public FileServices {
public:
    JobFiles(FileServices& input, int handle)
        : input_(input)
        , handle_(handle)
        , table_handle_(handle + 1)
    {
    }

    int OPEN_FILE(std::string_view name, int access_mode) override;
    int CREATE_FILE(std::string_view name, int attribute) override;
    int READ_FILE(int handle, std::uint8_t* buffer, int count) override;
    int read_file_block(int handle, std::uint8_t* buffer, int count, const std::uint8_t*& block) override;
    int WRITE_FILE(int handle, const std::uint8_t* buffer, int count) override;
    std::int32_t SEEK_FILE(int handle, std::int32_t offset, int method) override;
    int CLOSE_FILE(int handle) override;

    int handle() const { return handle_; }

    QelTable table {};
    std::size_t table_length = 0;
    // Set by the first read the host refused: the reason, which makes the file unreadable rather
    // than one that ends there.
    std::string read_error;

private:
    int noted(int result);

    FileServices& input_;
    int handle_;
    int table_handle_;
};

} // namespace qel::tool
