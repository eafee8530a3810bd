// The job run under the checking observer on any file services, settings held in memory included:
// apart from the host's own, so that the program links no other file services.
#include "control/messages.h"
#include "platform/memory/memory_files.h"
#include "qel/job_files.h"
#include "qel/settings_check.h"

namespace qel::tool {

CompiledSettings compile_settings(
    std::string_view file_name, FileServices& files, int handle, DiagnosticSink& sink)
{
    InputFiles<FileServices> job_files(files, handle);
    return compile_settings(file_name, job_files, sink);
}

SettingsCheck check_settings(std::string_view file_name, std::string_view bytes)
{
    MemoryFiles files;
    files.put(std::string(SETTINGS_FILE_NAME), bytes);
    const int handle = files.OPEN_FILE(SETTINGS_FILE_NAME, READ_ONLY);
    CollectingSink sink;
    const CompiledSettings compiled = compile_settings(file_name, files, handle, sink);
    return { std::move(sink.report), compiled.table };
}

} // namespace qel::tool
