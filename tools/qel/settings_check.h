// Checking a settings file: the job run in memory under an observer that notes every surprise.
#pragma once

#include "qel/diagnostics.h"
#include "table/qel_table.h"

#include <optional>
#include <string_view>

namespace qel::tool {

struct SettingsCheck {
    Report diagnostics;            // in file order, every warning kept; the policy is applied later
    std::optional<QelTable> table; // the table the job built, when the file compiles
};

// Runs the whole job on the bytes, exactly as the program does, and reads on past the last value.
SettingsCheck check_settings(std::string_view file_name, std::string_view bytes);

} // namespace qel::tool
