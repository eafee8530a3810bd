// The job run under the checking observer on settings held in memory: in the test support, so
// that the companion links no file services but its host's.
#include "support/settings_check_memory.h"

#include "control/messages.h"
#include "platform/memory/memory_files.h"
#include "qel/job_files.h"

namespace qel::tool {

CompiledSettings compile_settings(
    std::string_view file_name, FileServices& files, int handle, DiagnosticSink& sink)
{
    InputFiles<FileServices> job_files(files, handle);
    return compile_settings(file_name, job_files, sink);
}

SettingsCheck check_settings(std::string_view file_name, std::string_view bytes, LinesHeard heard)
{
    MemoryFiles files;
    files.put(std::string(SETTINGS_FILE_NAME), bytes);
    const int handle = files.OPEN_FILE(SETTINGS_FILE_NAME, READ_ONLY);
    CollectingSink sink;
    InputFiles<FileServices> job_files(files, handle);
    const CompiledSettings compiled = compile_settings(file_name, job_files, sink, heard);
    return { std::move(sink.report), compiled.table };
}

} // namespace qel::tool
