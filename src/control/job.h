// The program-wide storage of one run and the file and console services the job reaches them by.
#pragma once

#include "platform/console.h"
#include "platform/file_services.h"
#include "settings/settings_reader.h"
#include "table/parameter_set.h"
#include "table/qel_table.h"

namespace qel {

struct Job {
    Job(FileServices& files, ConsoleDevice& console_device, SettingsObserver* observer = nullptr)
        : files(files)
        , console { console_device }
        , settings { files, 0, observer }
    {
    }

    FileServices& files;
    Console console;

    SettingsReader settings; // holds SETTINGS_HANDLE and READ_FAILED
    Cell UPDATE_FAILED = FALSE_FLAG;
    ParameterSet lists {};
    // Not zeroed: the table is written in full by BUILD_TABLE before anything reads it, and
    // zeroing it cost every run 28 user instructions.
    QelTable QEL_TABLE;
};

} // namespace qel
