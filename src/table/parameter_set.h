// The three parameter lists that the settings file fills and the table is built from.
#pragma once

#include "common/cell.h"

#include <cstddef>

namespace qel {

constexpr std::size_t SECTION1_LENGTH = 5;
constexpr std::size_t SECTION2_LENGTH = 21;
constexpr std::size_t SECTION3_LENGTH = 21;

// Values are kept whole as cells; only the table builder narrows them to bytes.
struct ParameterSet {
    Cell SECTION1[SECTION1_LENGTH];
    Cell SECTION2[SECTION2_LENGTH];
    Cell SECTION3[SECTION3_LENGTH];
};

} // namespace qel
