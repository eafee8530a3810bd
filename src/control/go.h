// The job itself: banner, settings file, table, table file, one result message.
#pragma once

#include "control/job.h"

namespace qel {

void SIGNON(Job& job);
// Ends the run on every path; returns only where the host's ending returns.
void GO(Job& job);

// Opens the settings file, or ends the run and gives false.
bool OPEN_SETTINGS(Job& job);
void REPORT_FAILURE(Job& job);
void REPORT_SUCCESS(Job& job);

} // namespace qel
