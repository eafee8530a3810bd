// Every text the application prints, stored as counted strings are: at most 255 characters.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace qel {

constexpr std::string_view SETTINGS_FILE_NAME = "QELSET.DAT";

constexpr std::string_view BANNER = "COMPILING QELSET.DAT";
constexpr std::string_view NOT_FOUND_MESSAGE = "QELSET.DAT Not Found.";
constexpr std::string_view FAILURE_MESSAGE = "Error reading QELSET.DAT - QEL table unchanged.";
constexpr std::string_view SUCCESS_MESSAGE = "QEL table successfully updated.";

// Start-up's own two refusals.
constexpr std::string_view NEED_DOS_MESSAGE = "Need DOS 2";
constexpr std::string_view NOT_ENOUGH_RAM_MESSAGE = "Not enough RAM";
// A host's refusal of a processor the program's code cannot run on (the DOS build's 16-bit code
// needs a 386), in the same form.
constexpr std::string_view NEED_386_MESSAGE = "Need 386";

// A start-up message as it is printed: CR LF, the text, CR LF.
template <const std::string_view& MESSAGE>
constexpr auto framed_refusal = [] {
    std::array<char, MESSAGE.size() + 4> text {};
    std::size_t at = 0;
    for (char c : { '\r', '\n' })
        text[at++] = c;
    for (char c : MESSAGE)
        text[at++] = c;
    for (char c : { '\r', '\n' })
        text[at++] = c;
    return text;
}();

template <const std::string_view& MESSAGE>
constexpr std::string_view refusal_text { framed_refusal<MESSAGE>.data(), framed_refusal<MESSAGE>.size() };

} // namespace qel
