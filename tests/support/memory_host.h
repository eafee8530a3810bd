// One run of the program on the in-memory host: files, console, start-up services and ending, with
// the job and the program on them.
#pragma once

#include "control/job.h"
#include "control/messages.h"
#include "control/start.h"
#include "platform/memory/memory_files.h"
#include "platform/memory/memory_system.h"
#include "support/expected_output.h"
#include "support/settings_files.h"
#include "table/table_writer.h"

#include <string>
#include <string_view>

namespace qel::test {

struct MemoryHost {
    MemoryFiles files;
    MemoryConsole console;
    MemoryEnding ending;
    MemorySystem system { ending };
    Job job;
    Program program { job, system, ending };

    explicit MemoryHost(SettingsObserver* observer = nullptr)
        : job { files, console, observer }
    {
    }

    void put_settings(std::string_view text) { files.put(std::string(SETTINGS_FILE_NAME), text); }
    std::string table_file() const { return files.content(std::string(TABLE_FILE_NAME)); }
    bool has_table_file() const { return files.exists(std::string(TABLE_FILE_NAME)); }

    // Start-up, banner and the whole job, up to the one ending.
    void run()
    {
        ending.run([this] { START_PROGRAM(program); });
    }
};

} // namespace qel::test
