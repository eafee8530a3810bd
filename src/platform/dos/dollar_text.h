// A start-up text as DOS's direct print (function 09h) takes it: CR LF, the text, CR LF and "$",
// made when the program is compiled, for the texts the start-up stub prints before any code of
// the job can run.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace qel::dos {

template <const std::string_view& MESSAGE>
constexpr auto dollar_text = [] {
    std::array<char, MESSAGE.size() + 5> text {};
    std::size_t at = 0;
    for (char c : { '\r', '\n' })
        text[at++] = c;
    for (char c : MESSAGE)
        text[at++] = c;
    for (char c : { '\r', '\n', '$' })
        text[at++] = c;
    return text;
}();

} // namespace qel::dos
