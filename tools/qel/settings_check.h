// Checking a settings file: the job run under an observer that notes every surprise, reading the
// file as the program does and handing on each diagnostic as soon as it is found.
#pragma once

#include "platform/file_services.h"
#include "qel/diagnostics.h"
#include "qel/tool_host.h"
#include "table/parameter_set.h"
#include "table/qel_table.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qel::tool {

// Where a value came from: its line and the column of its token (1 for a blank value).
struct ValueOrigin {
    std::uint32_t line = 0;
    int column = 0;
};

// By section 1 to 3 and index; section 0 is unused.
using ValueOrigins = std::array<std::array<ValueOrigin, SECTION2_LENGTH>, 4>;

struct CompiledSettings {
    std::optional<QelTable> table; // the table the job built, when the file compiles
    ParameterSet lists {};         // the values as the job kept them, when it compiles
    ValueOrigins origins {};
    std::string read_error; // the host could not read the file: why; its diagnostics are then moot
};

// Runs the whole job on the settings file open at handle, exactly as the program does, and reads
// on past the last value. Each diagnostic goes to the sink with file_name as its file, in file
// order, every warning kept: the sink applies the policy. The handle stays open.
// Which lines the checking observer is told of: all but the quiet ones, which warrant nothing, or
// every line, the slow path the quiet lines' skip is compared with.
enum class LinesHeard { AllButQuiet, Every };
CompiledSettings compile_settings(std::string_view file_name, HostFiles& files, int handle, DiagnosticSink& sink,
    LinesHeard heard = LinesHeard::AllButQuiet);
class JobFiles;
CompiledSettings compile_settings(
    std::string_view file_name, JobFiles& files, DiagnosticSink& sink, LinesHeard heard = LinesHeard::AllButQuiet);

} // namespace qel::tool
