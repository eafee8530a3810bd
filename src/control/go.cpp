// The main sequence. A settings file that cannot be read to the end of its third section never
// leads to a change of the table file, and every ending gives exit code 0.
#include "control/go.h"

#include "control/messages.h"
#include "control/start.h"
#include "settings/settings_reader.h"
#include "table/table_writer.h"

namespace qel {

namespace {

void report(Job& job, std::string_view message)
{
    CR(job.console);
    PRINT_COUNTED(job.console, message);
    CR(job.console);
    CR(job.console);
    END_PROGRAM(job, 0);
}

} // namespace

void SIGNON(Job& job)
{
    CR(job.console);
    CR(job.console);
    PRINT_COUNTED(job.console, BANNER);
    CR(job.console);
}

bool OPEN_SETTINGS(Job& job)
{
    job.settings.SETTINGS_HANDLE = job.files.OPEN_FILE(SETTINGS_FILE_NAME, READ_ONLY);
    if (job.settings.SETTINGS_HANDLE >= 0)
        return true;
    report(job, NOT_FOUND_MESSAGE);
    return false;
}

void REPORT_FAILURE(Job& job) { report(job, FAILURE_MESSAGE); }

void REPORT_SUCCESS(Job& job) { report(job, SUCCESS_MESSAGE); }

void GO(Job& job)
{
    if (!OPEN_SETTINGS(job))
        return;
    for (auto* read_section : { READ_SECTION1, READ_SECTION2, READ_SECTION3 }) {
        if (read_section(job.settings, job.lists) == SectionRead::MarkerNotFound)
            return REPORT_FAILURE(job);
    }
    if (job.settings.READ_FAILED)
        return REPORT_FAILURE(job);
    BUILD_TABLE(job.lists, job.QEL_TABLE);
    WRITE_TABLE(job.files, job.QEL_TABLE, job.UPDATE_FAILED);
    if (job.UPDATE_FAILED)
        return REPORT_FAILURE(job);
    REPORT_SUCCESS(job);
}

} // namespace qel
