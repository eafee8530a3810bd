// A base for file services that watch or break another's: every operation is passed on as it is,
// so a wrapper overrides only what it changes.
#pragma once

#include "platform/file_services.h"

namespace qel::test {

class ForwardingFiles : public FileServices {
public:
    explicit ForwardingFiles(FileServices& inner)
        : inner_(inner)
    {
    }

    int OPEN_FILE(std::string_view name, int access_mode) override { return inner_.OPEN_FILE(name, access_mode); }
    int CREATE_FILE(std::string_view name, int attribute) override { return inner_.CREATE_FILE(name, attribute); }
    int READ_FILE(int handle, std::uint8_t* buffer, int count) override
    {
        return inner_.READ_FILE(handle, buffer, count);
    }
    int read_file_block(int handle, std::uint8_t* buffer, int count, const std::uint8_t*& block) override
    {
        return inner_.read_file_block(handle, buffer, count, block);
    }
    int WRITE_FILE(int handle, const std::uint8_t* buffer, int count) override
    {
        return inner_.WRITE_FILE(handle, buffer, count);
    }
    std::int32_t SEEK_FILE(int handle, std::int32_t offset, int method) override
    {
        return inner_.SEEK_FILE(handle, offset, method);
    }
    int CLOSE_FILE(int handle) override { return inner_.CLOSE_FILE(handle); }

protected:
    FileServices& inner_;
};

} // namespace qel::test
