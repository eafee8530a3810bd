// The companion's check run on settings held in memory, for its tests and fuzzers.
#pragma once

#include "qel/settings_check.h"

namespace qel::tool {

struct SettingsCheck {
    Report diagnostics;            // in file order, every warning kept; the policy is applied later
    std::optional<QelTable> table; // the table the job built, when the file compiles
};

// compile_settings on any file services, the settings file open at handle.
CompiledSettings compile_settings(
    std::string_view file_name, FileServices& files, int handle, DiagnosticSink& sink);

// compile_settings on bytes held in memory.
SettingsCheck check_settings(
    std::string_view file_name, std::string_view bytes, LinesHeard heard = LinesHeard::AllButQuiet);

} // namespace qel::tool
