// Inputs opened with POSIX calls, so that a failure can say why, then read through the host's
// file services; the few calls the shared output is built on.
#include "qel/file_access.h"
#include "qel/file_host.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qel::tool {

namespace {

bool write_all(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t put = ::write(descriptor, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// Opens the name, or takes standard input for "-"; a folder or a terminal is no input.
int open_descriptor(const std::string& name, std::string& error)
{
    if (name == STANDARD_STREAM) {
        if (::isatty(STDIN_FILENO)) {
            error = TERMINAL_INPUT_REFUSAL;
            return -1;
        }
        return ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    }
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        error = std::strerror(errno);
    return fd;
}

} // namespace

Input::Input(HostFiles& files, const std::string& name)
    : files_(files)
{
    const int fd = open_descriptor(name, error);
    if (fd < 0) {
        if (error.empty())
            error = std::strerror(errno);
        return;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        error = S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : std::strerror(errno);
        ::close(fd);
        return;
    }
    regular = S_ISREG(status.st_mode);
    size = regular ? static_cast<std::uint64_t>(status.st_size) : 0;
    device = status.st_dev;
    inode = status.st_ino;
    handle = files.adopt_for_reading(fd);
    if (handle < 0)
        error = NO_BUFFER_FREE;
}

namespace host {

bool names_folder(const std::string& name)
{
    struct stat status;
    return ::stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool identity_of_name(const std::string& name, std::uint64_t& device, std::uint64_t& inode)
{
    struct stat status;
    if (::stat(name.c_str(), &status) != 0)
        return false;
    device = status.st_dev;
    inode = status.st_ino;
    return true;
}

void clear_error() { errno = 0; }

bool error_recorded() { return errno != 0; }

std::string error_reason() { return std::strerror(errno); }

std::size_t name_length(const std::string& name) { return name.size(); }

const char* const NAME_UNITS = "bytes";

std::string create_refusal(const std::string& name)
{
    if (create_refused_planted_link())
        return "is a link in a shared sticky folder owned by another user; it is not followed";
    if (create_refusal_reason())
        return std::string("cannot be created: ") + std::strerror(errno) + ": " + create_refusal_reason();
    // A table that no one may write is left alone by the host's own rule, for root too, and that
    // rule has no error number to tell.
    struct stat status;
    if (::stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode)
        && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return std::string(READ_ONLY_REFUSAL);
    return "";
}

bool output_is_terminal() { return ::isatty(STDOUT_FILENO); }

bool write_standard_output(std::string_view bytes) { return write_all(STDOUT_FILENO, bytes); }

} // namespace host

} // namespace qel::tool
