// The machine words every layer shares: cells, flags and their two values.
#pragma once

#include <cstdint>

namespace qel {

// A 16-bit value, signed where a sign matters.
using Cell = std::int16_t;

// Flags are cells: 0 is false, all bits set is true; any non-zero cell tests true.
constexpr Cell FALSE_FLAG = 0;
constexpr Cell TRUE_FLAG = -1;

constexpr Cell as_flag(bool condition) { return condition ? TRUE_FLAG : FALSE_FLAG; }

// The value every file operation gives in place of a handle, count or position on failure.
constexpr int FAILED = -1;

} // namespace qel
