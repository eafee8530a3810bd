// The program-wide storage of one run and the host services it reaches the system through.
#pragma once

#include "platform/console.h"
#include "platform/ending.h"
#include "platform/file_services.h"
#include "platform/system_services.h"
#include "settings/settings_reader.h"
#include "table/parameter_set.h"
#include "table/qel_table.h"

namespace qel {

struct Job {
    Job(FileServices& files, ConsoleDevice& console_device, ProgramEnding& ending,
        SettingsObserver* observer = nullptr)
        : files(files)
        , console { console_device }
        , ending(ending)
        , settings { files, 0, observer }
    {
    }
    Job(FileServices& files, ConsoleDevice& console_device, ProgramEnding& ending, SystemServices& system,
        SettingsObserver* observer = nullptr)
        : Job(files, console_device, ending, observer)
    {
        this->system = &system;
    }

    FileServices& files;
    Console console;
    ProgramEnding& ending;
    SystemServices* system = nullptr; // start-up's host; a job run without one has nothing to change

    SettingsReader settings; // holds SETTINGS_HANDLE and READ_FAILED
    Cell UPDATE_FAILED = FALSE_FLAG;
    ParameterSet lists {};
    QelTable QEL_TABLE {};

    // What START_PROGRAM changed, for every way out to give back.
    std::uint8_t SAVED_KEYBOARD_STATUS = 0;
    bool keyboard_changed = false;
    bool vectors_taken = false;

    // Set by END_PROGRAM, for stand-in hosts on which ending the program returns.
    bool ended = false;
    int exit_code = 0;
};

} // namespace qel
