// Whole files and the names in a folder, the same on every host.
#include "support/scratch.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qel::test {

// Reads and writes whole files for the tests and lists a folder's names. Both streams are binary,
// so CR LF, 1Ah and NUL bytes come through unchanged, and a file that cannot be opened throws
// std::runtime_error.
std::string read_bytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void write_bytes(const fs::path& file, std::string_view bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

std::vector<std::string> entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no promised order; sorted, the names can be compared with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace qel::test
