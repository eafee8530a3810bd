// Scratch folders on Windows: a folder of a name no other has under the temporary folder, emptied
// of read-only and hidden marks before it is removed.
#include "support/scratch.h"

#include <windows.h>

#include <stdexcept>

namespace qel::test {

ScratchFolder::ScratchFolder(Where)
{
    wchar_t temporary[MAX_PATH + 1];
    if (::GetTempPathW(MAX_PATH + 1, temporary) == 0)
        throw std::runtime_error("no temporary folder");
    static unsigned serial = 0;
    for (;;) {
        path_ = fs::path(temporary)
            / ("qel-test-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(serial++));
        if (::CreateDirectoryW(path_.c_str(), nullptr))
            return;
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            throw std::runtime_error("cannot make a folder under " + fs::path(temporary).string());
    }
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path_, ignored))
        ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(path_, ignored);
}

} // namespace qel::test
