// From the host handing control to the program until the banner, and every way out.
#pragma once

#include "control/job.h"
#include "platform/ending.h"
#include "platform/system_services.h"

#include <cstddef>
#include <cstdint>

namespace qel {

// The job, the host it runs on, and what the start changed there, for every way out to give back.
struct Program {
    Job& job;
    SystemServices& system;
    ProgramEnding& ending;

    std::uint8_t SAVED_KEYBOARD_STATUS = 0;
    bool keyboard_changed = false;
    bool vectors_taken = false;
};

// Version check, keyboard locks, working storage, vectors, console and numbers, then the job,
// and the one ending that follows from how it went.
[[noreturn]] void START_PROGRAM(Program& program);
// Gives back what the start changed and returns to the host with the code's low byte.
[[noreturn]] void END_PROGRAM(Program& program, int exit_code);
// Puts back the vectors and the keyboard status as they were found at start.
void RESTORE_SYSTEM_STATE(Program& program);
// Ends the program with exit code 0, printing nothing.
[[noreturn]] void BYE(Program& program);

// Entered only through the vectors, on the program START_PROGRAM started. What they run must be
// safe where the host enters them: on a POSIX host async-signal-safe (no allocation, no buffered
// output, no locks).
[[noreturn]] void BREAK_HANDLER();
[[noreturn]] void CTRL_C_HANDLER();
// A termination gives back the same state and then ends the program by its own signal.
[[noreturn]] void termination_handler(int signal);
// A stop gives the keyboard back while the program waits; going on sets the locks again.
void stop_handler();
void resume_handler();

} // namespace qel
