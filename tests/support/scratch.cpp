// Scratch folders on POSIX: mkdtemp under the temporary folder, or in /dev/shm where asked.
#include "support/scratch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace qel::test {

ScratchFolder::ScratchFolder(Where where)
{
    // Where /dev/shm is absent or not writable, InMemory falls back to the temporary folder.
    const bool in_memory = where == Where::InMemory && ::access("/dev/shm", W_OK) == 0;
    const fs::path base = in_memory ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "qel-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed under " + base.string());
    path_ = pattern;
}

ScratchFolder::~ScratchFolder()
{
    // The error_code form keeps a failed removal from throwing out of a destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

fs::path make_run_folder(const ScratchFolder& scratch, const char* name, unsigned owner, unsigned mode)
{
    const fs::path folder = scratch / name;
    std::error_code failed;
    // mkdtemp left scratch at 0700, which would shut the owner out. create_directory gives false
    // for a folder that already exists, so using a name twice in one scratch folder yields the
    // empty path.
    if (::chmod(scratch.path().c_str(), 0755) != 0 || !fs::create_directory(folder, failed)
        || ::chown(folder.c_str(), owner, owner) != 0 || ::chmod(folder.c_str(), mode) != 0)
        return {};
    write_bytes(folder / "QELSET.DAT", read_bytes(scratch / "QELSET.DAT"));
    return folder;
}

} // namespace qel::test
