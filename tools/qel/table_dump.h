// Reading a table back: is it one the compiler can have made, and the settings file that makes it.
#pragma once

#include "qel/diagnostics.h"
#include "table/parameter_set.h"
#include "table/qel_table.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qel::tool {

struct TableProblem {
    std::size_t offset; // the byte that shows it
    std::string text;
    std::string name;
};

// How long a table file is: bytes, or more than bytes when its size is unknown.
struct TableLength {
    std::uint64_t bytes;
    bool more;
};

// The first reason, by byte offset, why no settings file compiles to these bytes. A file longer
// than a table need only be read one byte past it; its length then says how long it is.
std::optional<TableProblem> find_table_problem(std::string_view bytes);
std::optional<TableProblem> find_table_problem(std::string_view bytes, TableLength length);

// A settings file with CR LF lines that compiles to the table, with comments naming each section,
// each value's index and the entries it fills.
std::string dump_settings(const QelTable& table);

// A table byte as two upper-case hexadecimal digits, as every command shows bytes.
std::string hex_byte(unsigned value);

} // namespace qel::tool
