// Reading whole inputs with POSIX calls and writing outputs through the host's file services.
#include "qel/file_access.h"

#include "platform/posix/host_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qel::tool {

namespace {

// Gives an empty text at the end of the input, or the system's reason for a failure; in that case
// bytes may already hold a part of the input.
std::string read_all(int descriptor, std::string& bytes)
{
    char block[65536];
    for (;;) {
        // A read may return less than a block, as pipes often do, so only 0 counts as the end.
        const ssize_t got = ::read(descriptor, block, sizeof block);
        if (got == 0)
            return "";
        if (got < 0) {
            // A signal arrived before any data was read; nothing is lost, so the read is tried
            // again.
            if (errno == EINTR)
                continue;
            return std::strerror(errno);
        }
        bytes.append(block, static_cast<std::size_t>(got));
    }
}

// On failure errno is left for the caller to turn into a message, so nothing that could change it
// may be added before the return.
bool write_all(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t put = ::write(descriptor, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        // A write may take only part of the bytes; the loop goes on with what remains.
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

std::string write_file(const std::string& name, std::string_view bytes)
{
    // The host's file names are counted strings, and it drops leading blanks.
    if (name.empty() || name.size() > 255 || name.front() == ' ')
        return "the host cannot use this name (at most 255 characters, no leading blank)";
    HostFiles files;
    const int handle = files.CREATE_FILE(name, 0);
    // Asked only after a failed create, to give a more exact reason than the general one below.
    if (handle < 0 && create_refused_planted_link())
        return "is a link in a shared sticky folder owned by another user; it is not followed";
    if (handle < 0)
        return "cannot be created";
    const int count = static_cast<int>(bytes.size());
    const int written = files.WRITE_FILE(handle, reinterpret_cast<const std::uint8_t*>(bytes.data()), count);
    // Closed before the count is tested, so a short write does not leave the handle open; a failed
    // close counts as a failed write.
    const int closed = files.CLOSE_FILE(handle);
    if (written != count || closed != 0)
        return "cannot be written; it is left as it was";
    return "";
}

} // namespace

// Exactly one outcome is set: an empty file gives bytes that are present but empty, while a
// failure leaves bytes unset and error filled.
InputRead read_input(const std::string& name)
{
    InputRead input;
    std::string bytes;
    if (name == STANDARD_STREAM) {
        input.error = read_all(STDIN_FILENO, bytes);
    } else {
        const int descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            input.error = std::strerror(errno);
        else {
            // The error text is made before the close, which could otherwise overwrite errno.
            input.error = read_all(descriptor, bytes);
            ::close(descriptor);
        }
    }
    // Whatever was read before a failure is dropped, so callers never compile part of a file.
    if (input.error.empty())
        input.bytes = std::move(bytes);
    return input;
}

// All three conditions are needed: text may go to a terminal, and binary may go to a pipe or a
// redirected file.
std::string standard_output_refusal(const std::string& name, OutputKind kind)
{
    if (name == STANDARD_STREAM && kind == OutputKind::Binary && ::isatty(STDOUT_FILENO))
        return "refusing to write the binary table to a terminal; name a file with -o or redirect the output";
    return "";
}

std::string write_output(const std::string& name, std::string_view bytes, OutputKind kind)
{
    if (name != STANDARD_STREAM)
        return write_file(name, bytes);
    // Tested again here, so that a caller that did not ask beforehand still cannot send the binary
    // table to a terminal.
    if (std::string refusal = standard_output_refusal(name, kind); !refusal.empty())
        return refusal;
    return write_all(STDOUT_FILENO, bytes) ? "" : std::strerror(errno);
}

} // namespace qel::tool
