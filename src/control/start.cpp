// Start-up and every ending of the program. Each step that changes the host is recorded in the
// program, so that every way out gives back exactly what was changed by then.
#include "control/start.h"

#include "control/go.h"
#include "control/messages.h"
#include "settings/number.h"

namespace qel {

namespace {

// The program the handlers end; set before the vectors are taken over.
Program* running_program = nullptr;

std::uint8_t running_keyboard_status(const SystemServices& system, std::uint8_t saved)
{
    const LockBits locks = system.lock_bits();
    return static_cast<std::uint8_t>((saved | locks.caps_lock) & ~locks.num_lock);
}

constexpr BreakHandlers OWN_HANDLERS {
    BREAK_HANDLER,
    CTRL_C_HANDLER,
    termination_handler,
    stop_handler,
    resume_handler,
};

} // namespace

void START_PROGRAM(Program& program)
{
    SystemServices& system = program.system;
    if (system.major_version() < 2) {
        system.print_refusal(refusal_text<NEED_DOS_MESSAGE>);
        system.end_without_code();
    }

    // A break before the vectors are taken would end the program with the locks still changed.
    system.hold_breaks();
    if (system.get_keyboard_status(program.SAVED_KEYBOARD_STATUS))
        program.keyboard_changed
            = system.set_keyboard_status(running_keyboard_status(system, program.SAVED_KEYBOARD_STATUS));

    const int error = system.request_working_storage(WORKING_STORAGE_SIZE);
    if (error != 0) {
        system.print_refusal(refusal_text<NOT_ENOUGH_RAM_MESSAGE>);
        // The keyboard is given back here too: leaving the locks changed after a refusal helps no one.
        END_PROGRAM(program, error);
    }

    running_program = &program;
    program.vectors_taken = true; // before, since a break held until now arrives during the take-over
    system.take_over_vectors(OWN_HANDLERS);

    program.job.console.OUTPUT_HANDLE = 1;
    NUMBER_BASE = 10;
    SIGNON(program.job);
    GO(program.job); // every ending of the job gives exit code 0; only its message tells them apart
    END_PROGRAM(program, 0);
}

void RESTORE_SYSTEM_STATE(Program& program)
{
    if (program.vectors_taken)
        program.system.give_back_vectors();
    program.vectors_taken = false;
    if (program.keyboard_changed)
        program.system.set_keyboard_status(program.SAVED_KEYBOARD_STATUS);
}

void END_PROGRAM(Program& program, int exit_code)
{
    RESTORE_SYSTEM_STATE(program);
    program.ending.exit_program(exit_code & 0xFF);
    __builtin_trap(); // a host's ending never comes back; one that did would be a fault of the host
}

void BYE(Program& program) { END_PROGRAM(program, 0); }

// The keyboard controller and the interrupt controller, where there are any, are acknowledged by
// the host before it enters these.
void BREAK_HANDLER()
{
    running_program->system.abandon_work();
    BYE(*running_program);
}

void CTRL_C_HANDLER()
{
    running_program->system.abandon_work();
    BYE(*running_program);
}

void termination_handler(int signal)
{
    Program& program = *running_program;
    program.system.abandon_work();
    RESTORE_SYSTEM_STATE(program);
    program.system.end_by_signal(signal);
    __builtin_trap(); // as for the ending: the host's end by a signal never comes back
}

void stop_handler()
{
    Program& program = *running_program;
    if (program.keyboard_changed)
        program.system.set_keyboard_status(program.SAVED_KEYBOARD_STATUS);
    program.system.stop_program();
    // Also where the stop was not carried out (a process group no shell looks after) and no
    // resume will follow.
    resume_handler();
}

void resume_handler()
{
    Program& program = *running_program;
    if (program.keyboard_changed && program.vectors_taken)
        program.system.set_keyboard_status(running_keyboard_status(program.system, program.SAVED_KEYBOARD_STATUS));
}

} // namespace qel
