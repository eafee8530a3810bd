// Telling UTF-8 text from single-byte text, and counting a column in characters where a line is
// UTF-8 beyond ASCII: editors and SARIF viewers count those by code points, not by bytes.
#pragma once

#include <string_view>

namespace qel::tool {

// Whether the bytes are well-formed UTF-8 (shortest forms, no surrogates, at most U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The 1-based column of the byte at byte_column counted in code points, where the line is valid
// UTF-8 and holds a byte above ASCII; 0 where the byte column is already the character column
// (ASCII, or single-byte text whose every byte is a character). A column past the line's end
// counts one for each byte beyond it.
int character_column(std::string_view line, int byte_column);

} // namespace qel::tool
