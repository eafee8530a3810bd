// The host's file services. Handles are the host's descriptors; each one open through this layer
// has a record saying how it is served.
#include "platform/posix/host_files.h"

#include "platform/asciiz_name.h"
#include "platform/posix/kernel_files.h"
#include "platform/posix/posix_read_ahead.h"
#include "platform/posix/staged_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qel {

namespace {

enum class Served { Closed, Buffered, Direct, Staged };

// A handle is the host's descriptor itself, whatever its number: a program may inherit any
// number of open descriptors from whatever started it.
struct Record {
    Served served = Served::Closed;
    int fd = -1;
    ReadAhead* read_ahead = nullptr;
    StagedFile* staged = nullptr;
};

// The settings file and the staged table are all a run keeps open; the spare records let a
// caller hold a few more.
constexpr int MAX_OPEN = 4;
Record records[MAX_OPEN];

Record* record_of(int handle)
{
    for (Record& record : records) {
        if (record.fd == handle && record.served != Served::Closed)
            return &record;
    }
    return nullptr;
}

// A record is found before anything is opened, so that nothing opened ever has to be undone.
Record* free_record()
{
    for (Record& record : records) {
        if (record.served == Served::Closed)
            return &record;
    }
    return nullptr;
}

int open_flags(int access_mode)
{
    switch (access_mode) {
    case READ_ONLY:
        return O_RDONLY;
    case WRITE_ONLY:
        return O_WRONLY;
    case READ_WRITE:
        return O_RDWR;
    default:
        return -1;
    }
}

int adopt(Record* record, int fd, Served served, ReadAhead* read_ahead = nullptr, StagedFile* staged = nullptr)
{
    *record = { served, fd, read_ahead, staged };
    return fd;
}

[[gnu::noinline]] std::int32_t seek_unbuffered(const Record* record, int handle, std::int32_t offset, int method)
{
    if (!record || method < FROM_START || method > FROM_END)
        return FAILED;
    const int whence = method == FROM_START ? SEEK_SET : method == FROM_CURRENT ? SEEK_CUR : SEEK_END;
    const off_t position
        = record->staged ? record->staged->seek(handle, offset, whence) : kernel::lseek(handle, offset, whence);
    return position < 0 ? FAILED : static_cast<std::int32_t>(position);
}

} // namespace

int PosixFiles::OPEN_FILE(std::string_view name, int access_mode)
{
    const AsciizName path = MAKE_ASCIIZ_NAME(name);
    const int flags = open_flags(access_mode);
    Record* record = free_record();
    if (path.empty() || flags < 0 || !record)
        return FAILED;
    const int fd = kernel::open(path.text, flags | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return FAILED;
    struct stat status;
    // A folder can be opened for reading here, but it is no file.
    if (kernel::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        kernel::close(fd);
        return FAILED;
    }
    if (access_mode != READ_ONLY)
        return adopt(record, fd, Served::Direct);
    ReadAhead* read_ahead = ReadAhead::take();
    if (!read_ahead) {
        kernel::close(fd);
        return FAILED;
    }
    return adopt(record, fd, Served::Buffered, read_ahead);
}

int PosixFiles::adopt_for_reading(int fd)
{
    Record* record = free_record();
    ReadAhead* read_ahead = fd >= 0 && record ? ReadAhead::take() : nullptr;
    if (!read_ahead) {
        if (fd >= 0)
            kernel::close(fd);
        return FAILED;
    }
    return adopt(record, fd, Served::Buffered, read_ahead);
}

// Flattened: the staged replace's steps are each made once a run, so the compiler keeps them calls
// of their own, and the example's run took 230 user instructions more.
[[gnu::flatten]] int PosixFiles::CREATE_FILE(std::string_view name, int /*attribute: only normal files are made*/)
{
    const AsciizName path = MAKE_ASCIIZ_NAME(name);
    Record* record = free_record();
    if (path.empty() || !record)
        return FAILED;
    StagedFile* staged = nullptr;
    const int fd = StagedFile::create(path.text, staged);
    if (fd < 0)
        return FAILED;
    return adopt(record, fd, staged ? Served::Staged : Served::Direct, nullptr, staged);
}

int PosixFiles::READ_FILE(int handle, std::uint8_t* buffer, int count)
{
    Record* record = record_of(handle);
    if (!record || count < 0)
        return FAILED;
    if (record->served == Served::Buffered)
        return record->read_ahead->read(handle, buffer, static_cast<std::size_t>(count));
    if (record->staged)
        return record->staged->read(handle, buffer, count);
    return read_whole(handle, buffer, static_cast<std::size_t>(count));
}

int PosixFiles::read_file_block(int handle, std::uint8_t* buffer, int count, const std::uint8_t*& block)
{
    Record* record = record_of(handle);
    if (!record || record->served != Served::Buffered || count < 0)
        return FileServices::read_file_block(handle, buffer, count, block);
    return record->read_ahead->lend(handle, static_cast<std::size_t>(count), block);
}

LentLine PosixFiles::lend_line(int handle, std::uint8_t* buffer, int count)
{
    Record* record = record_of(handle);
    if (!record || record->served != Served::Buffered || count < 0)
        return FileServices::lend_line(handle, buffer, count);
    return record->read_ahead->lend_line(handle, static_cast<std::size_t>(count));
}

int PosixFiles::lend_held(int handle, int count, const std::uint8_t*& block)
{
    Record* record = record_of(handle);
    if (!record || record->served != Served::Buffered || count < 0)
        return -1;
    const int held = record->read_ahead->lend_held(handle, static_cast<std::size_t>(count), block);
    return held < 0 ? 0 : held;
}

int PosixFiles::WRITE_FILE(int handle, const std::uint8_t* buffer, int count)
{
    Record* record = record_of(handle);
    if (!record || count < 0 || record->served == Served::Buffered)
        return FAILED;
    if (record->staged)
        return record->staged->write(handle, buffer, count);
    return write_whole(handle, buffer, static_cast<std::size_t>(count));
}

std::int32_t PosixFiles::SEEK_FILE(int handle, std::int32_t offset, int method)
{
    // The line reader's move back within what was read is kept short enough to inline.
    Record* record = record_of(handle);
    if (record && record->served == Served::Buffered && method >= FROM_START && method <= FROM_END)
        return static_cast<std::int32_t>(record->read_ahead->seek(handle, offset, method));
    return seek_unbuffered(record, handle, offset, method);
}

int PosixFiles::CLOSE_FILE(int handle)
{
    Record* record = record_of(handle);
    if (!record)
        return FAILED;
    const Record closing = *record;
    *record = {};
    if (closing.read_ahead)
        closing.read_ahead->give_back();
    if (closing.staged)
        return closing.staged->commit(handle);
    return kernel::close(handle) == 0 ? 0 : FAILED;
}

void remove_staged_file() { StagedFile::remove_pending(); }

bool create_refused_planted_link() { return StagedFile::refused_planted_link(); }

const char* create_refusal_reason() { return StagedFile::refusal_reason(); }

} // namespace qel
