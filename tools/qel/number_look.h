// The tool's guess that a token the compiler reads as text was meant as a number.
#pragma once

#include <string_view>

namespace qel::tool {

// True for text such as "12,", "12;", a tab then "12", "7fH", "7Fh" or "1,000": after leading tabs,
// an optional sign and an optional point, a decimal digit. Only asked about tokens the number
// conversion has already rejected.
bool looks_like_number(std::string_view token);

} // namespace qel::tool
