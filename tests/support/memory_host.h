// One run of the program on the in-memory host: files, console, start-up services and ending, with
// the job and the program on them, a hook at each open of a file for what comes in the middle of a
// run, and how the host looked at each exit.
#pragma once

#include "control/job.h"
#include "control/messages.h"
#include "control/start.h"
#include "platform/memory/memory_files.h"
#include "platform/memory/memory_system.h"
#include "support/expected_output.h"
#include "support/forwarding_files.h"
#include "support/settings_files.h"
#include "table/table_writer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::test {

// The memory files as the job sees them: an open first runs the test's hook, where a break or a
// stop may come as in the middle of a run. Every call reaches the files as it is, the lent lines
// included, so that a run without a hook goes the files' own way.
class HookedFiles final : public ForwardingFiles {
public:
    using ForwardingFiles::ForwardingFiles;
    std::function<void()> on_open;

    int OPEN_FILE(std::string_view name, int access_mode) override
    {
        if (on_open)
            on_open();
        return ForwardingFiles::OPEN_FILE(name, access_mode);
    }
    LentLine lend_line(int handle, std::uint8_t* buffer, int count) override
    {
        return inner_.lend_line(handle, buffer, count);
    }
};

// What the host looked like at an exit: the moment the program is gone from it.
struct Exit {
    int code;
    std::uint8_t keyboard_status;
    bool vectors_taken;
    std::string console_output;
};

struct MemoryHost {
    MemoryFiles files;
    HookedFiles job_files { files };
    MemoryConsole console;
    MemoryEnding ending;
    MemorySystem system { ending };
    Job job;
    Program program { job, system, ending };
    std::vector<Exit> exits;

    explicit MemoryHost(SettingsObserver* observer = nullptr)
        : job { job_files, console, observer }
    {
        ending.before_exit = [this](int code) {
            exits.push_back({ code, system.keyboard_status, system.vectors_taken, console.output });
        };
    }
    MemoryHost(const MemoryHost&) = delete;
    MemoryHost& operator=(const MemoryHost&) = delete;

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
