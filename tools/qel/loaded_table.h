// A table as diff and explain see it: read from a table file, or compiled from a settings file
// together with where each of its values came from.
#pragma once

#include "qel/commands.h"
#include "qel/settings_check.h"

#include <string>

namespace qel::tool {

struct LoadedTable {
    std::string shown_name;
    QelTable table {};
    bool from_settings = false;
    ValueOrigins origins {}; // only from settings
    ParameterSet lists {};   // only from settings: the values as kept, before the narrowing to bytes
};

// Loads the file as the kind says; by content, a file of 195 bytes that a compiler can have made
// is a table and any other a settings file. Diagnostics go to the sink (under the policy, for a
// settings file). Gives Done, Failed when a settings file does not compile, or Unusable when the
// file cannot be read or is no table though one was asked for.
ExitStatus load_table(const std::string& name, FileKind kind, const WarningPolicy& policy, DiagnosticSink& output,
    LoadedTable& loaded);

// "entry 28 byte 0" for a byte offset.
std::string entry_and_byte(std::size_t offset);

} // namespace qel::tool
