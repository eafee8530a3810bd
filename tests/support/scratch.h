// Scratch folders and whole-file reads and writes, for every test that touches real files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qel::test {

namespace fs = std::filesystem;

// Where a scratch folder is made.
enum class Where {
    Temporary, // under the temporary folder
    InMemory,  // in /dev/shm where the host has it, for a fuzzer's many small files
};

// A fresh, empty folder of mode 0700, removed with all it holds on destruction.
class ScratchFolder {
public:
    explicit ScratchFolder(Where where = Where::Temporary);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(std::string_view name) const { return path_ / name; }

private:
    fs::path path_;
};

std::string read_bytes(const fs::path& file);
void write_bytes(const fs::path& file, std::string_view bytes);
// The names in a folder, sorted.
std::vector<std::string> entries(const fs::path& folder);

// A new folder name in scratch, with owner and mode, holding a copy of scratch's QELSET.DAT, for
// a run in a folder of its own; the scratch folder is opened to every user so that the owner can
// reach it. Gives an empty path when any step fails. POSIX only.
fs::path make_run_folder(const ScratchFolder& scratch, const char* name, unsigned owner, unsigned mode);

} // namespace qel::test
