// The three commands: what each reads, decides and writes, with its diagnostics in the report.
#pragma once

#include "qel/diagnostics.h"

#include <string>
#include <vector>

namespace qel::tool {

// 0: done (warnings allowed); 1: a file does not compile, a warning under --strict, or a table
// no compiler made; 2: a usage error or a file that cannot be read or written.
enum class ExitStatus { Done = 0, Failed = 1, Unusable = 2 };

ExitStatus worse(ExitStatus one, ExitStatus other);

struct CheckOptions {
    std::vector<std::string> files { "QELSET.DAT" };
    WarningPolicy policy;
};

struct BuildOptions {
    std::string settings = "QELSET.DAT";
    std::string output = "KOQEL.SYS";
    WarningPolicy policy;
};

struct DumpOptions {
    std::string table = "KOQEL.SYS";
    std::string output = "-";
};

ExitStatus run_check(const CheckOptions& options, Report& report);
ExitStatus run_build(const BuildOptions& options, Report& report);
ExitStatus run_dump(const DumpOptions& options, Report& report);

} // namespace qel::tool
