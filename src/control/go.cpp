// The main sequence. A settings file that cannot be read to the end of its third section never
// leads to a change of the table file.
#include "control/go.h"

#include "control/messages.h"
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

Outcome GO(Job& job)
{
    if (!OPEN_SETTINGS(job))
        return Outcome::NotFound;
#pragma GCC unroll 3
    // Unrolled, so that each section's reading is a direct call: through the list, the example's
    // run took 20 user instructions more.
    for (auto* read_section : { READ_SECTION1, READ_SECTION2, READ_SECTION3 }) {
        if (read_section(job.settings, job.lists) == SectionRead::MarkerNotFound) {
            REPORT_FAILURE(job);
            return Outcome::ReadFailed;
        }
    }
    if (job.settings.READ_FAILED) {
        REPORT_FAILURE(job);
        return Outcome::ReadFailed;
    }
    BUILD_TABLE(job.lists, job.QEL_TABLE);
    WRITE_TABLE(job.files, job.QEL_TABLE, job.UPDATE_FAILED);
    if (job.UPDATE_FAILED) {
        REPORT_FAILURE(job);
        return Outcome::UpdateFailed;
    }
    REPORT_SUCCESS(job);
    return Outcome::Updated;
}

} // namespace qel
