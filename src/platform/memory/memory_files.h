// In-memory stand-ins for the host: files, console and ending, recording what was done to them.
#pragma once

#include "platform/console.h"
#include "platform/ending.h"
#include "platform/file_services.h"

#include <csetjmp>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qel {

struct MemoryFile {
    std::vector<std::uint8_t> bytes;
    bool read_only = false;
    bool directory = false;
};

// Files as the old system kept them: a create cuts an existing file to length 0 at once, a full
// disk makes writes short. Every open file keeps its own position.
class MemoryFiles final : public FileServices {
public:
    std::map<std::string, MemoryFile> files;
    std::size_t free_space = SIZE_MAX; // bytes the disk still takes
    bool reads_fail = false;           // every read answers -1
    bool closes_fail = false;          // every close answers -1
    // Where nonzero, lend_held lends the bytes from the position to the next multiple of this many
    // and leaves the position, as a read-ahead holding blocks of that size does; where 0 it holds
    // none of its own.
    std::size_t held_block = 0;

    std::vector<std::string> opened;  // names opened, in order
    std::vector<std::string> created; // names created, in order
    std::size_t read_calls = 0;
    std::size_t bytes_read = 0;

    void put(const std::string& name, std::string_view content);
    std::string content(const std::string& name) const;
    bool exists(const std::string& name) const { return files.count(name) != 0; }

    int OPEN_FILE(std::string_view name, int access_mode) override;
    int CREATE_FILE(std::string_view name, int attribute) override;
    int READ_FILE(int handle, std::uint8_t* buffer, int count) override;
    // Lends the window where it lies in the file's bytes, as a host with a read-ahead does; one
    // read call.
    LentLine lend_line(int handle, std::uint8_t* buffer, int count) override;
    int lend_held(int handle, int count, const std::uint8_t*& block) override;
    int WRITE_FILE(int handle, const std::uint8_t* buffer, int count) override;
    std::int32_t SEEK_FILE(int handle, std::int32_t offset, int method) override;
    int CLOSE_FILE(int handle) override;

private:
    struct OpenFile {
        std::string name;
        std::int64_t position = 0;
        int access_mode = 0;
        bool open = false;
    };
    OpenFile* open_file(int handle);
    int add_handle(const std::string& name, int access_mode);

    std::vector<OpenFile> handles_;
};

// Console bytes kept in memory, with the number of writes that carried them.
class MemoryConsole final : public ConsoleDevice {
public:
    std::string output;
    std::size_t writes = 0;
    bool fails = false; // every write is lost, as on a closed standard output

    void write_bytes(int handle, const std::uint8_t* bytes, std::size_t count) override;
};

// Ends a run on the in-memory host: records the exit code and goes back to where the test started
// the run, as the host's exit leaves nothing of the program behind. Nothing the run's frames hold
// needs destroying, so leaving them is safe.
class MemoryEnding final : public ProgramEnding {
public:
    std::vector<int> codes;
    // Called with the code at each exit, at the moment the program is gone from the host.
    std::function<void(int code)> before_exit;

    // Runs the program until it ends. Runs may follow each other, not nest.
    template <typename Program> void run(Program&& program)
    {
        std::jmp_buf back;
        return_point_ = &back;
        if (setjmp(back) == 0)
            program();
        return_point_ = nullptr;
    }
    [[noreturn]] void exit_program(int code) override;
    // Ends the run without an exit code of its own: the host's other ways out.
    [[noreturn]] void leave();

private:
    std::jmp_buf* return_point_ = nullptr;
};

} // namespace qel
