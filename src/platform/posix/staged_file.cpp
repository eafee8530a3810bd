// Replacement of a file, by the safest way its folder and the old file allow. The old file is never
// cut or written before the new content is complete; a failure at any step leaves it as it was,
// and no staged file behind.
#include "platform/posix/staged_file.h"

#include "platform/posix/file_likeness.h"
#include "platform/posix/kernel_files.h"
#include "platform/posix/kernel_signals.h"
#include "platform/posix/posix_read_ahead.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace qel {

namespace {

// Made on first use and never destroyed: the program ends by _exit, and a pool of these defined
// as statics would have start-up code register their destructors on every run.
alignas(StagedFile) unsigned char pool_room[2][sizeof(StagedFile)];
bool pool_made = false;

// The update whose staged file a signal handler must remove if the run ends before its rename.
std::atomic<const StagedFile*> pending { nullptr };
bool met_planted_link = false;
const char* refusal = nullptr; // why the last create that failed refused, where errno cannot say

constexpr int CREATE_MODE = 0666;  // the user's umask applies, as for any new file
constexpr int PRIVATE_MODE = 0600; // until the staged file has the old file's owner and bits

// What a folder or a file says of changing names there, beside what a stat gives.
struct Status {
    struct stat basic;        // only the fields status_of sets are read: zeroed, it cost every run 20 instructions
    bool append_only = false; // names may be added, none removed or renamed
    bool mount_point = false; // something is mounted on this very name
};

bool status_of(int fd, Status& status)
{
    struct statx got; // filled by the kernel on success, and read only then
    if (kernel::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &got) != 0)
        return false;
    const auto has = [&](std::uint64_t attribute) {
        return (got.stx_attributes_mask & attribute) != 0 && (got.stx_attributes & attribute) != 0;
    };
    status.basic.st_mode = got.stx_mode;
    status.basic.st_uid = got.stx_uid;
    status.basic.st_gid = got.stx_gid;
    status.basic.st_nlink = got.stx_nlink;
    status.basic.st_size = static_cast<off_t>(got.stx_size);
    status.append_only = has(STATX_ATTR_APPEND) || has(STATX_ATTR_IMMUTABLE);
    status.mount_point = has(STATX_ATTR_MOUNT_ROOT);
    return true;
}

// The folder takes no new file, but the old one may still be written: not allowed, or full (a
// DOS disk's root folder has a fixed number of entries).
bool folder_refuses(int error) { return error == EACCES || error == EPERM || error == ENOSPC; }

// A rewrite in place reads the old bytes to put them back after a failure, and keeps them in
// memory: a file that may only be written, or one too large to keep, is refused.
bool may_keep(int fd, const struct stat& old)
{
    if ((::fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY) {
        refusal = "it may be written but not read, and a rewrite in place must read the old table to put "
                  "it back after a failure";
        errno = EACCES;
        return false;
    }
    if (static_cast<std::uint64_t>(old.st_size) > ByteBuffer::LIMIT) {
        refusal = "it is larger than 16 MiB, the most a rewrite in place keeps to put it back after a failure";
        errno = EFBIG;
        return false;
    }
    return true;
}

void sync_folder(int folder)
{
    const int fd = kernel::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        kernel::fsync(fd); // the rename has happened; a failure here changes nothing already done
        kernel::close(fd);
    }
}

// Every signal waits while this lives.
class BlockedSignals {
public:
    BlockedSignals() { kernel_signals::change_mask(SIG_BLOCK, kernel_signals::EVERY_SIGNAL, &mask_before_); }
    ~BlockedSignals() { kernel_signals::change_mask(SIG_SETMASK, mask_before_, nullptr); }
    BlockedSignals(const BlockedSignals&) = delete;
    BlockedSignals& operator=(const BlockedSignals&) = delete;

private:
    kernel_signals::Mask mask_before_ = 0;
};

// Reads a file's whole content from its start into the buffer.
bool read_back(int fd, ByteBuffer& buffer)
{
    buffer.clear();
    return keep_file(buffer, fd);
}

} // namespace

bool StagedFile::refused_planted_link() { return met_planted_link; }

const char* StagedFile::refusal_reason() { return refusal; }

int StagedFile::create(const char* path, StagedFile*& update)
{
    update = nullptr;
    met_planted_link = false;
    refusal = nullptr;
    if (!pool_made) {
        for (auto& room : pool_room)
            new (room) StagedFile();
        pool_made = true;
    }
    StagedFile* slot = nullptr;
    for (auto& room : pool_room) {
        StagedFile* const candidate = std::launder(reinterpret_cast<StagedFile*>(room));
        if (!candidate->in_use_) {
            slot = candidate;
            break;
        }
    }
    if (!slot)
        return -1;

    // Not blocking on the open of a pipe no one reads.
    FinalName final;
    const WalkEnd end = walk_to_final(path, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, final);
    if (end != WalkEnd::Found) {
        met_planted_link = end == WalkEnd::PlantedLink;
        return -1;
    }
    slot->in_use_ = true;
    slot->damaged_ = false;
    slot->folder_ = final.folder;
    slot->old_ = final.file;
    std::memcpy(slot->name_, final.name, std::strlen(final.name) + 1);
    if (!slot->choose_route()) {
        slot->release();
        return -1;
    }
    if (slot->route_ != Route::Direct) {
        update = slot;
        return slot->route_ == Route::InPlace ? slot->old_ : slot->staged_;
    }
    // A device or a pipe: written where it is, as a plain create would.
    const int direct = slot->old_;
    slot->old_ = -1;
    slot->release();
    ::fcntl(direct, F_SETFL, ::fcntl(direct, F_GETFL) & ~O_NONBLOCK);
    return direct;
}

// Chooses how the old file, if any, is replaced. False, with errno, when it cannot be.
bool StagedFile::choose_route()
{
    Status folder;
    const bool append_only = status_of(folder_, folder) && folder.append_only;
    if (old_ < 0) {
        if (append_only) {
            route_ = Route::Linked;
            staged_ = kernel::openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, CREATE_MODE);
            return staged_ >= 0;
        }
        route_ = Route::Staged;
        return stage(nullptr);
    }
    Status status;
    if (!status_of(old_, status))
        return false;
    const struct stat& old = status.basic;
    if (!S_ISREG(old.st_mode)) {
        route_ = Route::Direct;
        return true;
    }
    if ((old.st_mode & 0222) == 0)
        return false; // no write bit at all is the read-only mark: it holds for root too
    // Replaced by a rename only where nothing of the old file is lost by it: not another name of
    // it, not a mount on its name, not what cannot be removed from an append-only folder.
    route_ = Route::Staged;
    if (!append_only && old.st_nlink == 1 && !status.mount_point) {
        if (stage(&old))
            return true;
        if (errno != 0 && !folder_refuses(errno))
            return false; // no room for a new file: the old one stays as it is
    }
    route_ = Route::InPlace;
    return may_keep(old_, old);
}

// Makes the staged file, like the old file when there is one. False with errno 0 when the staged
// file was made but cannot be made like the old one.
bool StagedFile::stage(const struct stat* old)
{
    const int mode = old ? PRIVATE_MODE : CREATE_MODE;
    // In a folder the runner may write but not list, no later run could find a killed run's
    // staged file: there it stays nameless, which a killed run leaves nothing of, until its rename.
    staged_name_[0] = '\0';
    staged_ = remove_left_over_staged_files(folder_)
        ? -1
        : kernel::openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (staged_ < 0) {
        // A signal that ends the program between the creation of the staged file and its record as
        // pending would leave the file behind, so none is taken in between.
        const BlockedSignals blocked;
        staged_ = make_staged_file(folder_, mode, staged_name_);
        const int create_error = errno;
        if (staged_ >= 0)
            pending.store(this);
        else
            staged_name_[0] = '\0';
        errno = create_error;
    }
    if (staged_ < 0 || !old || make_like(old_, *old, staged_))
        return staged_ >= 0;
    drop_staged();
    errno = 0;
    return false;
}

// Gives a nameless staged file its name, to be renamed by; a break meanwhile leaves nothing.
bool StagedFile::name_staged()
{
    if (staged_name_[0] != '\0')
        return true;
    const BlockedSignals blocked;
    if (name_staged_file(folder_, staged_, staged_name_) != 0) {
        staged_name_[0] = '\0';
        return false;
    }
    pending.store(this);
    return true;
}

void StagedFile::drop_staged()
{
    if (staged_name_[0] != '\0')
        ::unlinkat(folder_, staged_name_, 0);
    pending.store(nullptr); // only now, so that a break at any moment before leaves nothing behind
    kernel::close(staged_);
    staged_ = -1;
}

int StagedFile::write(int fd, const std::uint8_t* bytes, int count)
{
    if (route_ == Route::InPlace)
        return content_.write(bytes, static_cast<std::size_t>(count));
    const int written = write_whole(fd, bytes, static_cast<std::size_t>(count));
    if (written != count)
        damaged_ = true;
    return written;
}

int StagedFile::read(int fd, std::uint8_t* bytes, int count)
{
    if (route_ == Route::InPlace)
        return content_.read(bytes, static_cast<std::size_t>(count));
    return read_whole(fd, bytes, static_cast<std::size_t>(count));
}

long StagedFile::seek(int fd, long offset, int whence)
{
    if (route_ == Route::InPlace)
        return content_.seek(offset, whence);
    return kernel::lseek(fd, offset, whence);
}

int StagedFile::commit(int fd)
{
    int result = -1;
    switch (route_) {
    case Route::InPlace:
        result = rewrite_in_place(old_, content_);
        break;
    case Route::Staged:
        result = commit_staged(fd);
        break;
    case Route::Linked:
        result = commit_linked(fd);
        break;
    case Route::Direct:
        break; // never held by an update
    }
    release();
    return result;
}

int StagedFile::commit_staged(int fd)
{
    bool whole = !damaged_ && kernel::fsync(fd) == 0 && name_staged();
    // The descriptor, and with it the lock that tells a live staged file, is kept until the rename.
    if (whole && kernel::renameat(folder_, staged_name_, folder_, name_) == 0) {
        pending.store(nullptr);
        kernel::close(staged_);
        staged_ = -1;
        sync_folder(folder_);
        return 0;
    }
    // The name is held by something a rename may not replace: a mount on it, or a sticky folder's
    // rule. The old file may still be written, so it gets the new content in place.
    const bool rewrite = whole && old_ >= 0 && (errno == EBUSY || errno == EPERM || errno == EACCES);
    whole = rewrite && read_back(fd, content_);
    drop_staged();
    return whole ? rewrite_in_place(old_, content_) : -1;
}

int StagedFile::commit_linked(int fd)
{
    if (damaged_ || kernel::fsync(fd) != 0)
        return -1;
    // Giving a nameless file a name needs the right to read any file by its descriptor; without
    // it, the name the kernel shows for the descriptor serves.
    if (::linkat(fd, "", folder_, name_, AT_EMPTY_PATH) != 0) {
        char by_descriptor[32];
        std::snprintf(by_descriptor, sizeof by_descriptor, "/proc/self/fd/%d", fd);
        if (::linkat(AT_FDCWD, by_descriptor, folder_, name_, AT_SYMLINK_FOLLOW) != 0)
            return -1;
    }
    sync_folder(folder_);
    return 0;
}

void StagedFile::release()
{
    if (staged_ >= 0) {
        if (route_ == Route::Staged)
            drop_staged();
        else
            kernel::close(staged_);
    }
    for (int* fd : { &old_, &folder_ }) {
        if (*fd >= 0)
            kernel::close(*fd);
        *fd = -1;
    }
    staged_ = -1;
    content_.clear();
    in_use_ = false;
}

void StagedFile::remove_pending()
{
    const StagedFile* update = pending.load();
    if (update && update->staged_name_[0] != '\0')
        ::unlinkat(update->folder_, update->staged_name_, 0);
}

} // namespace qel
