// The commands: what each reads, decides and writes, with its diagnostics sent to the output.
#pragma once

#include "qel/diagnostics.h"
#include "qel/output.h"

#include <optional>
#include <string>
#include <vector>

namespace qel::tool {

// 0: done (warnings allowed), or for diff the same table; 1: a file does not compile, a warning
// under --strict, a table no compiler made, or for diff different tables; 2: a usage error or a
// file that cannot be read or written (for diff also one that does not compile).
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

// How diff takes a file: by its content, or as the user says.
enum class FileKind { ByContent, Table, Settings };

struct DiffOptions {
    std::string old_file;
    std::string new_file;
    FileKind kind = FileKind::ByContent;
    bool quiet = false;
};

struct ExplainOptions {
    std::string settings = "QELSET.DAT";
    std::optional<int> entry; // only this entry
    WarningPolicy policy;
};

// Each diagnostic goes to the output as soon as it is found; the output is not finished here.
ExitStatus run_check(const CheckOptions& options, DiagnosticSink& output);
ExitStatus run_build(const BuildOptions& options, DiagnosticSink& output);
ExitStatus run_dump(const DumpOptions& options, DiagnosticSink& output);
ExitStatus run_diff(const DiffOptions& options, Output& output);
ExitStatus run_explain(const ExplainOptions& options, Output& output);

} // namespace qel::tool
