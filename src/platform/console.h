// Console output: one character, a text, a counted string and the new line, written unbuffered.
#pragma once

#include "common/cell.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qel {

// Where console bytes go. Every call is one write to the host, made at once; a failed or short
// write is ignored by the caller, so the device need report nothing.
class ConsoleDevice {
public:
    virtual ~ConsoleDevice() = default;
    virtual void write_bytes(int handle, const std::uint8_t* bytes, std::size_t count) = 0;
};

// The console routines. OUTPUT_HANDLE is the standard output for the whole run.
struct Console {
    ConsoleDevice& device;
    int OUTPUT_HANDLE = 1;
};

void PUT_CHAR(Console& console, Cell character);
void PUT_TEXT(Console& console, const std::uint8_t* text, std::size_t length);
void PRINT_COUNTED(Console& console, std::string_view counted_text);
void CR(Console& console);

} // namespace qel
