// Staged replacement of a file on Windows. The old file is never cut or written before the new
// one is complete; a failure at any step removes the staged file and leaves the old one as it was.
#include "platform/windows/staged_file.h"

#include "platform/windows/main_thread.h"

#include <atomic>
#include <cwchar>

namespace qel::windows {

namespace {

StagedFile pool[2];

// The staged file a break must remove if the run ends before it is moved into place.
std::atomic<StagedFile*> pending { nullptr };

// Attributes the new file takes over from the old one, so that a hidden or system table stays so.
constexpr DWORD KEPT_ATTRIBUTES = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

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

// "FOLDER\.NAME.<process>.<attempt>.new", beside the target, as on the other hosts.
void name_beside(const wchar_t* target, unsigned attempt, wchar_t* temporary, std::size_t size)
{
    const wchar_t* base = base_name(target);
    std::swprintf(temporary, size, L"%.*ls.%ls.%lu.%u.new", static_cast<int>(base - target), target, base,
        static_cast<unsigned long>(::GetCurrentProcessId()), attempt);
}

} // namespace

HANDLE StagedFile::create(const wchar_t* target, StagedFile*& staged)
{
    staged = nullptr;
    StagedFile* slot = nullptr;
    for (StagedFile& candidate : pool)
        slot = !slot && !candidate.in_use_ ? &candidate : slot;
    if (!slot || std::wcslen(target) >= MAX_PATH)
        return INVALID_HANDLE_VALUE;
    const DWORD attributes = ::GetFileAttributesW(target);
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && !may_replace(attributes))
        return INVALID_HANDLE_VALUE;
    std::wcscpy(slot->target_, target);
    const DWORD kept = exists ? attributes & KEPT_ATTRIBUTES : 0;
    const DWORD new_attributes = kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;

    HANDLE handle = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
        name_beside(slot->target_, attempt, slot->temporary_, std::size(slot->temporary_));
        // A break finds the staged file either not made or made and recorded, never between.
        const WorkGuard guard;
        handle = ::CreateFileW(slot->temporary_, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
            new_attributes, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            slot->handle_ = handle;
            pending.store(slot);
        } else if (::GetLastError() != ERROR_FILE_EXISTS) {
            return INVALID_HANDLE_VALUE;
        }
    }
    if (handle == INVALID_HANDLE_VALUE)
        return handle;
    slot->in_use_ = true;
    slot->damaged = false;
    staged = slot;
    return handle;
}

int StagedFile::commit(HANDLE handle)
{
    // A break waits for the move and the clearing of the record; the table is then in place.
    const WorkGuard guard;
    in_use_ = false;
    bool whole = !damaged && handle == handle_;
    whole = ::FlushFileBuffers(handle) && whole;
    whole = ::CloseHandle(handle) && whole;
    handle_ = INVALID_HANDLE_VALUE;
    const DWORD attributes = ::GetFileAttributesW(target_);
    whole = whole && (attributes == INVALID_FILE_ATTRIBUTES || may_replace(attributes));
    whole = whole && ::MoveFileExW(temporary_, target_, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!whole)
        ::DeleteFileW(temporary_);
    pending.store(nullptr);
    return whole ? 0 : -1;
}

void StagedFile::remove_pending()
{
    StagedFile* staged = pending.exchange(nullptr);
    if (!staged)
        return;
    // Marked by its handle and gone when the handle closes: removing it by name would convert the
    // name on the process heap, whose lock the stopped main thread may hold.
    FILE_DISPOSITION_INFO remove { TRUE };
    ::SetFileInformationByHandle(staged->handle_, FileDispositionInfo, &remove, sizeof remove);
    ::CloseHandle(staged->handle_);
}

} // namespace qel::windows
