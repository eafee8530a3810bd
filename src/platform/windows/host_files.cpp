// The host's file services. Handles are small numbers, each naming a record that holds the
// system's handle and says how it is served; the first is 5, after the standard ones.
#include "platform/windows/host_files.h"

#include "platform/windows/device_name.h"
#include "platform/windows/staged_file.h"
#include "platform/windows/wide_name.h"
#include "platform/windows/windows_read_ahead.h"

#include <windows.h>

namespace qel::windows {

namespace {

// Maps small file numbers onto Win32 handles through one fixed table, and each entry's way of
// being served decides which code does its reads, writes, seeks and close. Opening or creating a
// file picks that way and registers it; later calls look the number up first and get FAILED, or
// the base class's answer, when it is not in use. Read-only files go through a read-ahead buffer,
// created files through a StagedFile whose commit at close puts the content in place, and the rest
// straight to the system handle. The table is shared by the whole process and has no lock.
enum class Served { Closed, Buffered, Direct, Staged };

// read_ahead is set only in a Buffered record and staged only in a Staged one; a Direct record has
// neither. Later code tests either the pointer or served, so the two must agree.
struct Record {
    Served served = Served::Closed;
    HANDLE handle = INVALID_HANDLE_VALUE;
    ReadAhead* read_ahead = nullptr;
    StagedFile* staged = nullptr;
};

constexpr int FIRST_HANDLE = 5;
constexpr int MAX_HANDLES = 64;
Record records[MAX_HANDLES];

// The numbers run from 5 to 68: 5 gives index 0, 68 gives index 63, and 69 gives 64, which is
// refused. A closed slot gives null as well, so a number used after its close fails until adopt
// hands it out again.
Record* record_of(int handle)
{
    const unsigned index = static_cast<unsigned>(handle - FIRST_HANDLE);
    if (handle < FIRST_HANDLE || index >= MAX_HANDLES || records[index].served == Served::Closed)
        return nullptr;
    return &records[index];
}

// An unknown mode gives 0, which OPEN_FILE takes as a refusal before it touches the file.
DWORD desired_access(int access_mode)
{
    switch (access_mode) {
    case READ_ONLY:
        return GENERIC_READ;
    case WRITE_ONLY:
        return GENERIC_WRITE;
    case READ_WRITE:
        return GENERIC_READ | GENERIC_WRITE;
    default:
        return 0;
    }
}

// Registers a system handle, or closes it when no record is free.
int adopt(const Record& record)
{
    // The lowest free slot wins, so a closed number is soon given out again. When the table is
    // full only the system handle is closed here: a read-ahead buffer or staged file in the record
    // stays the caller's to give up.
    for (int index = 0; index < MAX_HANDLES; ++index) {
        if (records[index].served == Served::Closed) {
            records[index] = record;
            return FIRST_HANDLE + index;
        }
    }
    ::CloseHandle(record.handle);
    return FAILED;
}

std::int32_t seek_unbuffered(const Record& record, std::int32_t offset, int method)
{
    // SEEK_FILE has already checked the method's range, so the last arm can only be FROM_END.
    const DWORD from = method == FROM_START ? FILE_BEGIN : method == FROM_CURRENT ? FILE_CURRENT : FILE_END;
    if (record.staged) {
        const std::int64_t position = record.staged->seek(record.handle, offset, from);
        return position < 0 ? FAILED : static_cast<std::int32_t>(position);
    }
    LARGE_INTEGER distance, position;
    distance.QuadPart = offset;
    if (!::SetFilePointerEx(record.handle, distance, &position, from))
        return FAILED;
    return static_cast<std::int32_t>(position.QuadPart);
}

} // namespace

int WindowsFiles::OPEN_FILE(std::string_view name, int access_mode)
{
    WideName path;
    const DWORD access = desired_access(access_mode);
    if (!make_wide_name(name, path) || access == 0)
        return FAILED;
    // Others may go on reading, writing and even replacing the file while it is read. A folder
    // opens only with backup semantics, which are not asked for: a folder is no file.
    const HANDLE handle = ::CreateFileW(path.text, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return FAILED;
    // Files opened for writing are changed in place, without staging; only CREATE_FILE stages.
    if (access_mode != READ_ONLY)
        return adopt({ Served::Direct, handle });
    return adopt_for_reading(handle);
}

// Takes ownership of the handle on every path: it ends up in a record or closed, so the caller
// must not close it after a failure.
int WindowsFiles::adopt_for_reading(void* system_handle)
{
    const HANDLE handle = static_cast<HANDLE>(system_handle);
    ReadAhead* read_ahead = ReadAhead::take();
    if (!read_ahead) {
        ::CloseHandle(handle);
        return FAILED;
    }
    const int number = adopt({ Served::Buffered, handle, read_ahead });
    // adopt has closed the handle by now, but the buffer would stay taken.
    if (number < 0)
        read_ahead->give_back();
    return number;
}

int WindowsFiles::CREATE_FILE(std::string_view name, int /*attribute: only normal files are made*/)
{
    WideName path;
    if (!make_wide_name(name, path))
        return FAILED;
    // A device (NUL, CON, COM1 and the like) has no old content to keep: it is written directly.
    if (is_device_name(path.text)) {
        const HANDLE device = ::CreateFileW(path.text, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        return device == INVALID_HANDLE_VALUE ? FAILED : adopt({ Served::Direct, device });
    }
    StagedFile* staged = nullptr;
    const HANDLE handle = StagedFile::create(path.text, staged);
    if (handle == INVALID_HANDLE_VALUE)
        return FAILED;
    const int number = adopt({ Served::Staged, handle, nullptr, staged });
    // adopt has already closed the handle, so commit is given an invalid one instead of a closed
    // value.
    if (number < 0)
        staged->commit(INVALID_HANDLE_VALUE); // removes the staged file
    return number;
}

int WindowsFiles::READ_FILE(int handle, std::uint8_t* buffer, int count)
{
    Record* record = record_of(handle);
    if (!record || count < 0)
        return FAILED;
    if (record->served == Served::Buffered)
        return record->read_ahead->read(record->handle, buffer, static_cast<std::size_t>(count));
    return read_whole(record->handle, buffer, static_cast<std::size_t>(count));
}

int WindowsFiles::read_file_block(int handle, std::uint8_t* buffer, int count, const std::uint8_t*& block)
{
    Record* record = record_of(handle);
    if (!record || record->served != Served::Buffered || count < 0)
        return FileServices::read_file_block(handle, buffer, count, block);
    // The caller's buffer is left unused here: the bytes are lent through block from the
    // read-ahead's own memory, which saves a copy.
    return record->read_ahead->lend(record->handle, static_cast<std::size_t>(count), block);
}

LentLine WindowsFiles::lend_line(int handle, std::uint8_t* buffer, int count)
{
    Record* record = record_of(handle);
    if (!record || record->served != Served::Buffered || count < 0)
        return FileServices::lend_line(handle, buffer, count);
    return record->read_ahead->lend_line(record->handle, static_cast<std::size_t>(count));
}

int WindowsFiles::WRITE_FILE(int handle, const std::uint8_t* buffer, int count)
{
    Record* record = record_of(handle);
    // A buffered record was opened for reading only, so a write to it is refused without asking
    // the system.
    if (!record || count < 0 || record->served == Served::Buffered)
        return FAILED;
    if (record->staged)
        return record->staged->write(record->handle, buffer, count);
    return write_whole(record->handle, buffer, static_cast<std::size_t>(count));
}

std::int32_t WindowsFiles::SEEK_FILE(int handle, std::int32_t offset, int method)
{
    Record* record = record_of(handle);
    if (!record || method < FROM_START || method > FROM_END)
        return FAILED;
    // The system handle's position runs ahead of what the caller has consumed, so a buffered seek
    // must go through the read-ahead, which knows both.
    if (record->served == Served::Buffered)
        return static_cast<std::int32_t>(record->read_ahead->seek(record->handle, offset, method));
    return seek_unbuffered(*record, offset, method);
}

int WindowsFiles::CLOSE_FILE(int handle)
{
    Record* record = record_of(handle);
    if (!record)
        return FAILED;
    // The record is copied and cleared before anything that can fail, so the number is free
    // whatever the outcome, and a second close gives FAILED instead of closing the handle twice.
    const Record closing = *record;
    *record = {};
    if (closing.read_ahead)
        closing.read_ahead->give_back();
    // The handle passes to commit, so it is not closed here; commit's result tells the caller
    // whether the new content went into place.
    if (closing.staged)
        return closing.staged->commit(closing.handle);
    return ::CloseHandle(closing.handle) ? 0 : FAILED;
}

// Needs no file number, so abandon_work can call it from the break handler's thread without going
// through the table.
void remove_staged_file() { StagedFile::remove_pending(); }

bool create_refused_planted_link() { return StagedFile::refused_planted_link(); }

} // namespace qel::windows
