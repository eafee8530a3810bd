// The in-memory files, console and ending that the tests, the fuzzers and the reader's benchmark
// run the job on.
#include "platform/memory/memory_files.h"

#include "platform/asciiz_name.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qel {

namespace {

// Plays the disk as a map from names to bytes, with a table of open handles over it. OPEN_FILE and
// CREATE_FILE append an entry holding a name, a mode and a position; later operations find it
// through open_file and look the bytes up again by name, so handles on one name see each other's
// writes at once. The console keeps or drops what it is sent, and the ending records a code and
// jumps back into the run that set its return point.
constexpr int FIRST_HANDLE = 5; // below are the standard handles

} // namespace

void MemoryFiles::put(const std::string& name, std::string_view content)
{
    files[name].bytes.assign(content.begin(), content.end());
}

// A missing file and an empty one both give an empty string; exists tells them apart.
std::string MemoryFiles::content(const std::string& name) const
{
    const auto found = files.find(name);
    return found == files.end() ? std::string()
                                : std::string(found->second.bytes.begin(), found->second.bytes.end());
}

// Handle 5 is entry 0. The pointer leads into handles_, which add_handle may move, so it serves
// within one operation only.
MemoryFiles::OpenFile* MemoryFiles::open_file(int handle)
{
    const int index = handle - FIRST_HANDLE;
    if (index < 0 || index >= static_cast<int>(handles_.size()) || !handles_[index].open)
        return nullptr;
    return &handles_[index];
}

// Entries are never reused: a closed handle's number stays refused, and the next open gets a
// higher one.
int MemoryFiles::add_handle(const std::string& name, int access_mode)
{
    handles_.push_back({ name, 0, access_mode, true });
    return FIRST_HANDLE + static_cast<int>(handles_.size()) - 1;
}

int MemoryFiles::OPEN_FILE(std::string_view name, int access_mode)
{
    const std::string path = MAKE_ASCIIZ_NAME(name).text;
    // Noted before the checks, so refused names are listed too.
    opened.push_back(path);
    const auto found = files.find(path);
    if (path.empty() || access_mode < READ_ONLY || access_mode > READ_WRITE || found == files.end()
        || found->second.directory || (found->second.read_only && access_mode != READ_ONLY))
        return FAILED;
    return add_handle(path, access_mode);
}

int MemoryFiles::CREATE_FILE(std::string_view name, int /*attribute*/)
{
    const std::string path = MAKE_ASCIIZ_NAME(name).text;
    created.push_back(path);
    const auto found = files.find(path);
    if (path.empty() || (found != files.end() && (found->second.directory || found->second.read_only)))
        return FAILED;
    // Cuts the file under any handle already open on it, whose position may then lie past the end.
    files[path].bytes.clear();
    return add_handle(path, READ_WRITE);
}

int MemoryFiles::READ_FILE(int handle, std::uint8_t* buffer, int count)
{
    OpenFile* file = open_file(handle);
    ++read_calls;
    if (!file || count < 0 || reads_fail || file->access_mode == WRITE_ONLY)
        return FAILED;
    const std::vector<std::uint8_t>& bytes = files[file->name].bytes;
    const auto size = static_cast<std::int64_t>(bytes.size());
    // A position past the end, say 12 in a file of 10 bytes, gives 0 available rather than -2.
    const std::int64_t available = std::max<std::int64_t>(0, size - file->position);
    const auto got = static_cast<int>(std::min<std::int64_t>(count, available));
    if (got > 0)
        std::memcpy(buffer, bytes.data() + file->position, static_cast<std::size_t>(got));
    file->position += got;
    bytes_read += static_cast<std::size_t>(got);
    return got;
}

// The block points into the file's own bytes, so a write that grows the file may invalidate it.
// LentLine keeps length in 16 bits, so count must not exceed 32767.
LentLine MemoryFiles::lend_line(int handle, std::uint8_t* buffer, int count)
{
    OpenFile* file = open_file(handle);
    ++read_calls;
    if (!file || count < 0 || reads_fail || file->access_mode == WRITE_ONLY)
        return { buffer, 0, -1 };
    const std::vector<std::uint8_t>& bytes = files[file->name].bytes;
    const std::int64_t available
        = std::max<std::int64_t>(0, static_cast<std::int64_t>(bytes.size()) - file->position);
    const auto length = static_cast<int>(std::min<std::int64_t>(count, available));
    if (length == 0)
        return { buffer, 0, -1 };
    const std::uint8_t* block = bytes.data() + file->position;
    bytes_read += static_cast<std::size_t>(length);
    const int line_end = find_line_end(block, length);
    // With CR at offset 2 and LF at 3 the position moves by 4, to the next line's first byte.
    file->position += line_end < 0 ? length : line_end + 2;
    return { block, length, line_end };
}

int MemoryFiles::lend_held(int handle, int /*count*/, const std::uint8_t*& block)
{
    OpenFile* file = open_file(handle);
    // Testing held_block for 0 here also keeps the division below from dividing by zero.
    if (held_block == 0 || !file || file->access_mode == WRITE_ONLY)
        return FAILED;
    ++read_calls;
    const std::vector<std::uint8_t>& bytes = files[file->name].bytes;
    const auto position = static_cast<std::size_t>(file->position);
    // With blocks of 8, position 10 and 100 bytes, the block ends at 16 and 6 bytes are lent; with
    // 14 bytes in the file, 4.
    const std::size_t block_end = std::min(bytes.size(), (position / held_block + 1) * held_block);
    const int held = reads_fail || position >= block_end ? 0 : static_cast<int>(block_end - position);
    block = bytes.data() + std::min(position, bytes.size());
    return held;
}

int MemoryFiles::WRITE_FILE(int handle, const std::uint8_t* buffer, int count)
{
    OpenFile* file = open_file(handle);
    if (!file || count < 0 || file->access_mode == READ_ONLY)
        return FAILED;
    std::vector<std::uint8_t>& bytes = files[file->name].bytes;
    // With 3 bytes free, a write of 5 places 3 and returns 3; the next one returns 0.
    const auto put = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(count), free_space));
    const auto end = static_cast<std::size_t>(file->position) + static_cast<std::size_t>(put);
    // After a seek past the end, the gap up to the position is filled with zeros.
    if (bytes.size() < end)
        bytes.resize(end);
    std::copy(buffer, buffer + put, bytes.begin() + file->position);
    file->position += put;
    free_space -= static_cast<std::size_t>(put);
    return put;
}

std::int32_t MemoryFiles::SEEK_FILE(int handle, std::int32_t offset, int method)
{
    OpenFile* file = open_file(handle);
    if (!file || method < FROM_START || method > FROM_END)
        return FAILED;
    const std::int64_t base = method == FROM_START ? 0
        : method == FROM_CURRENT                   ? file->position
                                                   : static_cast<std::int64_t>(files[file->name].bytes.size());
    // A move before the start is refused and leaves the position as it was; one past the end is
    // allowed.
    if (base + offset < 0)
        return FAILED;
    file->position = base + offset;
    return static_cast<std::int32_t>(file->position);
}

int MemoryFiles::CLOSE_FILE(int handle)
{
    OpenFile* file = open_file(handle);
    if (!file)
        return FAILED;
    // Closed even where closes_fail makes the answer FAILED, so a second close is refused either
    // way.
    file->open = false;
    return closes_fail ? FAILED : 0;
}

void MemoryConsole::write_bytes(int /*handle*/, const std::uint8_t* bytes, std::size_t count)
{
    ++writes;
    if (!fails)
        output.append(reinterpret_cast<const char*>(bytes), count);
}

void MemoryEnding::exit_program(int code)
{
    codes.push_back(code);
    // Must run before leave, which does not return.
    if (before_exit)
        before_exit(code);
    leave();
}

void MemoryEnding::leave()
{
    if (return_point_ == nullptr)
        std::abort(); // an ending outside a run: the test itself is wrong
    // The 1 makes setjmp in run come back nonzero, so the program is not started again.
    std::longjmp(*return_point_, 1);
}

} // namespace qel
