// The host's console and its way out of the program on Windows.
#pragma once

#include "platform/console.h"
#include "platform/ending.h"

namespace qel::windows {

// Writes straight to the standard handle (0, 1 or 2), one WriteFile per write, bytes as they are:
// nothing in between translates line ends. Failures are the caller's to ignore.
class WindowsConsole final : public ConsoleDevice {
public:
    void write_bytes(int handle, const std::uint8_t* bytes, std::size_t count) override;
};

// Ends the process at once with the code: nothing is buffered, and the run-time's exit handlers
// could wait for a lock held by a main thread that a break has stopped.
class WindowsEnding final : public ProgramEnding {
public:
    [[noreturn]] void exit_program(int code) override;
};

[[noreturn]] void end_process(unsigned code);

} // namespace qel::windows
