// What the SARIF log needs of the host's file names: how it spells them, the folder the tool runs
// in, and the full form of a name that only the host can complete.
#pragma once

#include "qel/artifact_uri.h"

#include <string>

namespace qel::tool {

PathStyle host_path_style();

// The absolute name of the current folder (UTF-8 on Windows), or an empty text when the host
// cannot say (a folder removed while the tool runs in it).
std::string working_folder();

// The name completed against the current folder and drive, for the names needs_full_name picks.
std::string full_name(const std::string& name);

} // namespace qel::tool
