// From the host handing control to the program until the banner, and every way out.
#pragma once

#include "control/job.h"

namespace qel {

// Version check, keyboard locks, working storage, vectors, console and numbers, then the job.
// Returns only where the host's ending returns.
void START_PROGRAM(Job& job);
// Gives back what the start changed and returns to the host with the code's low byte.
void END_PROGRAM(Job& job, int exit_code);
// Puts back the vectors and the keyboard status as they were found at start.
void RESTORE_SYSTEM_STATE(Job& job);
// Ends the program with exit code 0, printing nothing.
void BYE(Job& job);

// Entered only through the vectors, on the run START_PROGRAM started. What they run is
// async-signal-safe on the host: no allocation, no buffered output, no locks.
//
// There is no CRITICAL_ERROR_HANDLER: the host has no critical error to put to the user. A device
// error makes the file operation fail with -1, and its caller treats that like any other failure.
void BREAK_HANDLER();
void CTRL_C_HANDLER();
// A termination gives back the same state and then ends the program by its own signal.
void TERMINATION_HANDLER(int signal);
// A stop gives the keyboard back while the program waits; going on sets the locks again.
void STOP_HANDLER();
void RESUME_HANDLER();

} // namespace qel
