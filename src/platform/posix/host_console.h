// The host's console and its way out of the program.
#pragma once

#include "platform/console.h"
#include "platform/ending.h"

namespace qel {

// Writes straight to the descriptor, one call per write; failures are the caller's to ignore.
class HostConsole final : public ConsoleDevice {
public:
    void write_bytes(int handle, const std::uint8_t* bytes, std::size_t count) override;
};

class HostEnding final : public ProgramEnding {
public:
    [[noreturn]] void exit_program(int code) override;
};

// Output that cannot be written must not end the program: a reader of standard output going away
// or a file-size limit makes the write fail, and the caller deals with that.
void ignore_output_signals();

} // namespace qel
