// The job itself: banner, settings file, table, table file, one result message.
#pragma once

#include "control/job.h"

namespace qel {

// How a run of the job ended, once its message is printed. Only the message tells the user: the
// program ends with code 0 whatever the value, which is for the companion, the fuzzers and the
// tests, to tell the endings apart without reading the message.
enum class Outcome {
    NotFound,     // the settings file could not be opened
    ReadFailed,   // a needed line of the settings file could not be read
    UpdateFailed, // a step of the table file update failed
    Updated,      // the table file holds the new table
};

void SIGNON(Job& job);
// The whole job, from the open of the settings file to the result message.
Outcome GO(Job& job);

// Opens the settings file, or prints that it is not there and gives false.
bool OPEN_SETTINGS(Job& job);
void REPORT_FAILURE(Job& job);
void REPORT_SUCCESS(Job& job);

} // namespace qel
