// File service calls as the tests make them: texts in and out of the byte buffers.
#pragma once

#include "platform/file_services.h"

#include <string>
#include <string_view>

namespace qel::test {

// Bytes 0, 1, 2, ... so that any byte tells its own offset modulo 256.
inline std::string counting_bytes(std::size_t count)
{
    std::string bytes(count, '\0');
    for (std::size_t k = 0; k < count; ++k)
        bytes[k] = static_cast<char>(k);
    return bytes;
}

// What one READ_FILE of count bytes gives, as text; empty on failure.
inline std::string read_some(FileServices& files, int handle, int count)
{
    std::string bytes(static_cast<std::size_t>(count), '\0');
    const int got = files.READ_FILE(handle, reinterpret_cast<std::uint8_t*>(bytes.data()), count);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

inline int write_text(FileServices& files, int handle, std::string_view bytes)
{
    return files.WRITE_FILE(
        handle, reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
}

} // namespace qel::test
