// The five interrupt vectors the program takes over, and the state their entries share with the
// DOS host. The entries themselves are in interrupts.S.
#pragma once

#include <cstdint>

namespace qel::dos {

// What the entries run, set before the vectors are taken over. Each is entered on the program's
// stack started afresh, with interrupts enabled, and does not return.
using Routine = void (*)();

extern "C" {
extern Routine break_routine;  // Ctrl-Break, from the keyboard interrupt
extern Routine ctrl_c_routine; // Ctrl-C, found by DOS
// A critical error answered with Abort: gives back the state, and returns, since DOS then ends
// the program itself. Entered from inside DOS, so it may make no DOS call.
extern Routine abort_routine;

// A break that came while DOS was busy, or while breaks were held, and waits to be taken.
extern volatile std::uint8_t break_pending;
extern volatile std::uint8_t breaks_held;
// Set while a critical error is being put to the previous handler.
extern volatile std::uint8_t in_critical_error;
// Where DOS keeps its "in DOS" count (function 34h): a far address, offset first.
extern std::uint16_t in_dos_flag[2];

void dos_take_over_vectors();
void dos_give_back_vectors();
// Gives the vectors back by writing the vector table itself, for where no DOS call may be made.
void dos_write_back_vectors();
// Abandons the run: the program's stack starts afresh and the routine is called on it.
[[noreturn]] void dos_abandon_run(Routine routine);
// Leaves the abort routine: back on DOS's stack, the answer Abort goes to DOS.
[[noreturn]] void dos_answer_abort();
}

// Takes a break that waited for a DOS call or for held breaks, once neither holds it any more.
inline void take_break_held_during_call()
{
    if (break_pending && !breaks_held) {
        break_pending = 0;
        dos_abandon_run(break_routine);
    }
}

} // namespace qel::dos
