// Characters pasted from word processors that look like the ASCII the compiler needs but are not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qel::tool {

struct LookAlike {
    std::size_t at;        // where its UTF-8 bytes start in the token
    std::string_view name; // "U+2212 MINUS SIGN"
    std::string_view ascii_meant;
    std::uint32_t number; // what the token would read as with ASCII in its place
};

// For a token the compiler read as text: the first look-alike character in it, when the token
// with the ASCII meant in its place would be a number. Dashes stand for '-', no-break and figure
// spaces for a blank, a byte-order mark for nothing.
std::optional<LookAlike> find_look_alike(std::string_view token);

} // namespace qel::tool
