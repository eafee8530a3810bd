// The standard streams around a command: the diagnostics' buffer and the final flush.
#include "qel/streams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qel::tool {

namespace {

char error_buffer[1 << 16];

} // namespace

void buffer_diagnostics(bool watched)
{
    if (!watched)
        std::setvbuf(stderr, error_buffer, _IOFBF, sizeof error_buffer);
}

int finish_streams(int status, bool (*reader_closed)())
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        if (reader_closed())
            return CLOSED_READER_STATUS;
        std::fprintf(stderr, "qel: error: cannot write standard output: %s\n", std::strerror(errno));
        status = 2;
    }
    std::fflush(stderr);
    return status;
}

} // namespace qel::tool
