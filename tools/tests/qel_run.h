// Running the built qel in a folder, for the companion's command-line tests.
#pragma once

#include "support/program_run.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qel::tool::test {

// qel in the folder, its standard input from the file named, its output captured or to /dev/full.
inline qel::test::RunResult run_qel(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
    const std::string& input = "/dev/null", bool output_full = false)
{
    qel::test::RunOptions options;
    options.program = QEL_PROGRAM;
    options.folder = folder;
    options.arguments = arguments;
    options.input = input;
    if (output_full)
        options.output = qel::test::Output::DevFull;
    return qel::test::run_program(options);
}

} // namespace qel::tool::test
