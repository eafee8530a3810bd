// The tool's own input and output: whole files or standard streams in, staged replacement out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qel::tool {

constexpr std::string_view STANDARD_STREAM = "-";

// The whole content of the file, or of standard input for "-"; on failure the reason.
struct InputRead {
    std::optional<std::string> bytes;
    std::string error;
};
InputRead read_input(const std::string& name);

enum class OutputKind { Text, Binary };

// Writes the bytes as the whole new content of the file, through the same staged replacement the
// program uses, or to standard output for "-". A binary output is refused on a terminal. Gives
// the reason of a failure, or an empty text.
std::string write_output(const std::string& name, std::string_view bytes, OutputKind kind);

// The reason write_output would refuse standard output for this kind, or an empty text.
std::string standard_output_refusal(const std::string& name, OutputKind kind);

} // namespace qel::tool
