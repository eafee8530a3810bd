// The host's console: bytes written straight to a descriptor.
#pragma once

#include "platform/console.h"

namespace qel {

// Writes straight to the descriptor, one call per write; failures are the caller's to ignore.
class PosixConsole final : public ConsoleDevice {
public:
    void write_bytes(int handle, const std::uint8_t* bytes, std::size_t count) override;
};

} // namespace qel
