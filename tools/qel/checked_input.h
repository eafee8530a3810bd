// What check, build and dump share: a problem of a whole file, and one settings file's check.
#pragma once

#include "qel/commands.h"
#include "table/qel_table.h"

#include <optional>
#include <string>

namespace qel::tool {

// A problem of a file as a whole (it cannot be read or written), always an error.
void add_problem(DiagnosticSink& output, const std::string& file, std::string text);

// Checks one settings file; the table is set when it compiles and passes the policy. With an
// output name, a settings file that is that output is refused before it is read.
ExitStatus check_one(const std::string& name, const WarningPolicy& policy, DiagnosticSink& output,
    std::optional<QelTable>* table = nullptr, const std::string* output_name = nullptr);

} // namespace qel::tool
