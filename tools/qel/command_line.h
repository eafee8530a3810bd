// The command line: qel check | build | dump | help, parsed with CLI11 and run.
#pragma once

#include "qel/commands.h"

namespace qel::tool {

// Parses and runs one command. Help and the version go to standard output; every diagnostic,
// usage errors included, goes into the report for the caller to print.
ExitStatus run_command_line(int argc, const char* const* argv, Report& report);

} // namespace qel::tool
