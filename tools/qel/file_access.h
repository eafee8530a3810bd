// The tool's own input and output: inputs read through the host's read-ahead, a named file or
// standard input; outputs through the same staged replacement the program uses.
#pragma once

#include "qel/tool_host.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qel::tool {

constexpr std::string_view STANDARD_STREAM = "-";

// Why a terminal is no input.
constexpr std::string_view TERMINAL_INPUT_REFUSAL
    = "standard input is a terminal, whose typed lines end with LF alone and never compile; "
      "redirect a file or a pipe to it, or name the file";

// Why an input opened cannot be read.
constexpr std::string_view NO_BUFFER_FREE = "no read-ahead buffer is free";

// Why a binary table is not written to a terminal.
constexpr std::string_view TERMINAL_OUTPUT_REFUSAL
    = "refusing to write the binary table to a terminal; name a file with -o or redirect the output";

// Why an output marked read-only (no write permission, or Windows' attribute) is not replaced.
constexpr std::string_view READ_ONLY_REFUSAL = "cannot be created: it is read-only";

// The name shown for an input or an output in messages.
std::string shown_input_name(const std::string& name);
std::string shown_output_name(const std::string& name);

// An input open on the host for reading, closed with the object. When it cannot be opened the
// handle is -1 and error says why.
class Input {
public:
    Input(HostFiles& files, const std::string& name);
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    int handle = -1;
    std::string error;
    bool regular = false;     // a plain file, whose size is known
    std::uint64_t size = 0;   // only for a plain file
    std::uint64_t device = 0; // which file it is, whatever name it was opened by
    std::uint64_t inode = 0;

private:
    HostFiles& files_;
};

// What a refusal to overwrite the input says, once the host found both names are one file.
std::string same_file_message(const std::string& input_name, const std::string& output_name);

// The reason a command would overwrite its input: the output names the same file as the input
// (through any link or path), or an empty text.
std::string same_file_refusal(const Input& input, const std::string& input_name, const std::string& output_name);

// Reads up to count bytes from the input; fewer only at its end. Gives the count, or -1.
int read_up_to(HostFiles& files, int handle, std::uint8_t* buffer, int count);

enum class OutputKind { Text, Binary };

// Writes the bytes as the whole new content of the file, through the same staged replacement the
// program uses, or to standard output for "-". A binary output is refused on a terminal. Gives
// the reason of a failure, or an empty text.
std::string write_output(const std::string& name, std::string_view bytes, OutputKind kind);

// The reason write_output would refuse standard output for this kind, or an empty text.
std::string standard_output_refusal(const std::string& name, OutputKind kind);

} // namespace qel::tool
