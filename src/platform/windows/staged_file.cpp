// Staged replacement of a file on Windows. The old file is never cut or written before the new
// one is complete; a failure at any step removes the staged file and leaves the old one as it was.
#include "platform/windows/staged_file.h"

#include "platform/windows/link_rule.h"
#include "platform/windows/main_thread.h"
#include "platform/windows/windows_read_ahead.h"

#include <atomic>
#include <cstddef>
#include <cwchar>

namespace qel::windows {

namespace {

StagedFile pool[2];

// The staged file a break must remove if the run ends before it is moved into place.
std::atomic<StagedFile*> pending { nullptr };

// Attributes the new file takes over from the old one, so that a hidden or system table stays so.
constexpr DWORD KEPT_ATTRIBUTES = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// How long a move refused for a moment is tried again: another run's move over the same name, or
// a reader that has just opened it, holds the name for a few milliseconds. Twenty runs at once on
// a busy machine were seen to need more than a second between them, hence two.
constexpr ULONGLONG MOVE_RETRY_MS = 2000;

// Windows' move replaces a read-only file on some systems (Wine among them) and not on others;
// the attribute is the user's word that the file stays, so it is asked before every change.
bool may_replace(DWORD attributes)
{
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
}

// Where the base name of a path begins: after its last separator or drive colon.
const wchar_t* base_name(const wchar_t* path)
{
    const wchar_t* base = path;
    for (const wchar_t* at = path; *at; ++at) {
        if (*at == L'\\' || *at == L'/' || *at == L':')
            base = at + 1;
    }
    return base;
}

// The whole path of a name in the "\\?\" form, which knows no 260-unit limit; false where it is
// longer than the room.
bool full_path(const wchar_t* name, wchar_t* path)
{
    wchar_t whole[MAX_PATH_UNITS];
    const DWORD units = ::GetFullPathNameW(name, MAX_PATH_UNITS, whole, nullptr);
    if (units == 0 || units >= MAX_PATH_UNITS)
        return false;
    const bool long_form = std::wcsncmp(whole, L"\\\\?\\", 4) == 0;
    const bool shared = !long_form && std::wcsncmp(whole, L"\\\\", 2) == 0; // \\server\share
    const wchar_t* prefix = long_form ? L"" : shared ? L"\\\\?\\UNC" : L"\\\\?\\";
    const wchar_t* rest = shared ? whole + 1 : whole;
    return std::swprintf(path, MAX_PATH_UNITS, L"%ls%ls", prefix, rest) >= 0;
}

enum class Found { None, File, Unknown };

// The file the name leads to, through every link: its attributes and number of names, and its
// whole path in target. Unknown where it is there but cannot be looked at or named.
Found resolve(const wchar_t* name, wchar_t* target, BY_HANDLE_FILE_INFORMATION& information)
{
    const HANDLE file
        = ::CreateFileW(name, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND ? Found::None : Found::Unknown;
    const DWORD units = ::GetFinalPathNameByHandleW(file, target, MAX_PATH_UNITS, FILE_NAME_NORMALIZED);
    const bool known = ::GetFileInformationByHandle(file, &information);
    ::CloseHandle(file);
    const bool named = (units > 0 && units < MAX_PATH_UNITS) || full_path(name, target);
    return known && named ? Found::File : Found::Unknown;
}

// A move that fails only for a moment: the name is in use by another run's move or a reader.
bool is_transient(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION; }

// Gives the file open as handle the whole path, replacing what has it. The system takes the
// path in its own "\??\" form of the "\\?\" one.
bool rename_by_handle(HANDLE handle, const wchar_t* path)
{
    alignas(
        FILE_RENAME_INFO) static std::uint8_t block[sizeof(FILE_RENAME_INFO) + MAX_PATH_UNITS * sizeof(wchar_t)];
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(block);
    auto* name = reinterpret_cast<wchar_t*>(block + offsetof(FILE_RENAME_INFO, FileName));
    const std::size_t units = std::wcslen(path);
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(units * sizeof(wchar_t));
    std::wmemcpy(name, path, units + 1);
    name[1] = L'?';
    return ::SetFileInformationByHandle(handle, FileRenameInfo, rename, sizeof block);
}

void remove_by_handle(HANDLE handle)
{
    FILE_DISPOSITION_INFO remove { TRUE };
    ::SetFileInformationByHandle(handle, FileDispositionInfo, &remove, sizeof remove);
    ::CloseHandle(handle);
}

} // namespace

HANDLE StagedFile::create(const wchar_t* target, StagedFile*& staged)
{
    staged = nullptr;
    StagedFile* slot = nullptr;
    for (StagedFile& candidate : pool)
        slot = !slot && !candidate.in_use_ ? &candidate : slot;
    if (!slot || std::wcslen(target) >= MAX_PATH_UNITS)
        return INVALID_HANDLE_VALUE;
    refused_planted_link_ = full_path(target, slot->temporary_) && leads_through_planted_link(slot->temporary_);
    if (refused_planted_link_)
        return INVALID_HANDLE_VALUE;
    BY_HANDLE_FILE_INFORMATION information {};
    const Found found = resolve(target, slot->target_, information);
    if (found == Found::Unknown || (found == Found::None && !full_path(target, slot->target_)))
        return INVALID_HANDLE_VALUE;
    const bool exists = found == Found::File;
    if (exists && !may_replace(information.dwFileAttributes))
        return INVALID_HANDLE_VALUE;
    const DWORD kept = exists ? information.dwFileAttributes & KEPT_ATTRIBUTES : 0;
    const HANDLE handle = exists && information.nNumberOfLinks > 1
        ? open_in_place(*slot)
        : stage(*slot, kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL);
    if (handle == INVALID_HANDLE_VALUE)
        return handle;
    slot->in_use_ = true;
    slot->damaged_ = false;
    staged = slot;
    return handle;
}

HANDLE StagedFile::open_in_place(StagedFile& slot)
{
    // Others may go on reading it; nobody may write it meanwhile, nor move it away.
    const HANDLE handle = ::CreateFileW(
        slot.target_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return handle;
    slot.content_.clear();
    if (!keep_file(slot.old_, handle)) {
        ::CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    slot.mode_ = Mode::InPlace;
    slot.handle_ = handle;
    return handle;
}

HANDLE StagedFile::stage(StagedFile& slot, DWORD attributes)
{
    wchar_t folder[MAX_PATH_UNITS];
    const std::size_t folder_units = static_cast<std::size_t>(base_name(slot.target_) - slot.target_);
    std::wmemcpy(folder, slot.target_, folder_units);
    folder[folder_units] = L'\0';
    remove_left_over_staged_files(folder);
    // A break finds the staged file either not made or made and recorded, never between.
    const WorkGuard guard;
    const HANDLE handle = make_staged_file(folder, attributes, slot.temporary_, MAX_PATH_UNITS);
    if (handle == INVALID_HANDLE_VALUE)
        return handle;
    slot.mode_ = Mode::Staged;
    slot.handle_ = handle;
    pending.store(&slot);
    return handle;
}

int StagedFile::write(HANDLE handle, const std::uint8_t* bytes, int count)
{
    const int written = mode_ == Mode::InPlace ? content_.write(bytes, static_cast<std::size_t>(count))
                                               : write_whole(handle, bytes, static_cast<std::size_t>(count));
    damaged_ = damaged_ || written != count;
    return written;
}

std::int64_t StagedFile::seek(HANDLE handle, std::int64_t offset, DWORD method)
{
    if (mode_ == Mode::InPlace)
        return content_.seek(offset, method);
    LARGE_INTEGER distance, position;
    distance.QuadPart = offset;
    return ::SetFilePointerEx(handle, distance, &position, method) ? position.QuadPart : -1;
}

int StagedFile::commit(HANDLE handle)
{
    in_use_ = false;
    if (mode_ == Mode::InPlace)
        return commit_in_place(handle);
    bool whole = !damaged_ && handle == handle_;
    whole = ::FlushFileBuffers(handle) && whole;
    if (whole && move_into_place())
        return 0;
    // A break waits for the removal and the clearing of the record.
    const WorkGuard guard;
    remove_by_handle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    pending.store(nullptr);
    return -1;
}

bool StagedFile::move_into_place()
{
    const ULONGLONG until = ::GetTickCount64() + MOVE_RETRY_MS;
    for (;;) {
        const DWORD attributes = ::GetFileAttributesW(target_);
        if (attributes != INVALID_FILE_ATTRIBUTES && !may_replace(attributes))
            return false;
        {
            // A break waits for the move and the clearing of the record; the table is then in place.
            const WorkGuard guard;
            if (rename_by_handle(handle_, target_)) {
                ::CloseHandle(handle_);
                handle_ = INVALID_HANDLE_VALUE;
                pending.store(nullptr);
                return true;
            }
        }
        if (!is_transient(::GetLastError()) || ::GetTickCount64() >= until)
            return false;
        ::Sleep(1);
    }
}

int StagedFile::commit_in_place(HANDLE handle)
{
    // Breaks wait until the file is whole again, with the new bytes or the old.
    const WorkGuard guard;
    const bool whole = !damaged_ && handle == handle_ && rewrite_in_place(handle_, old_, content_);
    ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    old_.clear();
    content_.clear();
    return whole ? 0 : -1;
}

bool StagedFile::refused_planted_link() { return refused_planted_link_; }

void StagedFile::remove_pending()
{
    StagedFile* staged = pending.exchange(nullptr);
    if (!staged)
        return;
    // Marked by its handle and gone when the handle closes: removing it by name would convert the
    // name on the process heap, whose lock the stopped main thread may hold.
    remove_by_handle(staged->handle_);
}

} // namespace qel::windows
