// The command line: qel check | build | dump | diff | explain | help, parsed with CLI11 and run.
#pragma once

#include "qel/commands.h"

#include <string_view>

namespace qel::tool {

// The commands, in the order help lists them; completion reads them from "qel help commands".
constexpr std::string_view COMMAND_NAMES[] = { "check", "build", "dump", "diff", "explain", "help" };

// Parses and runs one command. Help, the version, results and JSON documents go to standard
// output, text diagnostics and usage errors to standard error.
ExitStatus run_command_line(int argc, const char* const* argv);

} // namespace qel::tool
