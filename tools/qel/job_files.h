// The files the job sees when the tool runs it: the settings file already open on the host, and
// a table file kept in memory, since the tool decides itself whether and where a table goes.
#pragma once

#include "platform/file_services.h"
#include "table/qel_table.h"

#include <cstdint>
#include <string>

namespace qel::tool {

// The table side and the bookkeeping; the reads go to the input, in InputFiles.
class JobFiles : public FileServices {
public:
    explicit JobFiles(int handle)
        : handle_(handle)
        , table_handle_(handle + 1)
    {
    }

    int OPEN_FILE(std::string_view name, int access_mode) final;
    int CREATE_FILE(std::string_view name, int attribute) final;
    int WRITE_FILE(int handle, const std::uint8_t* buffer, int count) final;
    int CLOSE_FILE(int handle) final;

    int handle() const { return handle_; }

    // Where the reading stopped, whether the host refused the read: a lent line of no bytes is the
    // end of the file or a refusal alike. A read says which (noted as any refused read is), and
    // what it finds after all is put back.
    void find_refusal();

    QelTable table {};
    std::size_t table_length = 0;
    // Set by the first read the host refused: the reason, which makes the file unreadable rather
    // than one that ends there.
    std::string read_error;

protected:
    int noted(int result)
    {
        if (result < 0 && read_error.empty())
            note_read_error();
        return result;
    }
    void note_read_error();

    int handle_;
    int table_handle_;
};

// Every line of the file is read through here: with the input's own type known, its calls are
// direct ones, which whole-program optimisation can inline as it does in the program.
template <class Input> class InputFiles final : public JobFiles {
public:
    InputFiles(Input& input, int handle)
        : JobFiles(handle)
        , input_(input)
    {
    }

    int READ_FILE(int handle, std::uint8_t* buffer, int count) override
    {
        return handle == handle_ ? noted(input_.READ_FILE(handle, buffer, count)) : FAILED;
    }
    int read_file_block(int handle, std::uint8_t* buffer, int count, const std::uint8_t*& block) override
    {
        return handle == handle_ ? noted(input_.read_file_block(handle, buffer, count, block)) : FAILED;
    }
    // The input lends each line where its bytes lie, in one call, as it does for the program: read
    // through the seam's own read and move back, each line qel check is told of (280,000 numbers
    // after the last value, each warned of) cost 47 instructions more. A line not found may be a
    // refused read, which find_refusal tells apart.
    LentLine lend_line(int handle, std::uint8_t* buffer, int count) override
    {
        return handle == handle_ ? input_.lend_line(handle, buffer, count) : LentLine { buffer, 0, -1 };
    }
    // The quiet lines are passed over the input's held bytes, as the program passes the lines it
    // skips; a refusal gives none, and the line read next finds it.
    int lend_held(int handle, int count, const std::uint8_t*& block) override
    {
        return handle == handle_ ? input_.lend_held(handle, count, block) : -1;
    }
    std::int32_t SEEK_FILE(int handle, std::int32_t offset, int method) override
    {
        return handle == handle_ ? input_.SEEK_FILE(handle, offset, method) : FAILED;
    }

private:
    Input& input_;
};

} // namespace qel::tool
