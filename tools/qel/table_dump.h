// Reading a table back: is it one the compiler can have made, and the settings file that makes it.
#pragma once

#include "table/parameter_set.h"
#include "table/qel_table.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qel::tool {

struct TableProblem {
    std::size_t offset; // the byte that shows it
    std::string text;
    std::string name;
};

constexpr std::string_view TABLE_SIZE_NAME = "table-size";
constexpr std::string_view LAST_ENTRY_NAME = "last-entry";
constexpr std::string_view INCONSISTENT_ENTRIES = "inconsistent-entries";

// The first reason, by byte offset, why no settings file compiles to these bytes.
std::optional<TableProblem> find_table_problem(std::string_view bytes);

// The lists, with values 0..255, that build the table; only meaningful without a table problem.
ParameterSet lists_of_table(const QelTable& table);

// A settings file with CR LF lines that compiles to the table, with comments naming each section,
// each value's index and the entries it fills.
std::string dump_settings(const QelTable& table);

} // namespace qel::tool
