// Start-up and every ending of the program. Each step that changes the host is recorded in the
// job, so that every way out gives back exactly what was changed by then.
#include "control/start.h"

#include "control/go.h"
#include "control/messages.h"
#include "settings/number.h"

#include <array>

namespace qel {

namespace {

// The run the handlers end; set before the vectors are taken over.
Job* RUNNING_JOB = nullptr;

// The start-up messages as the host's direct print takes them: CR LF, the text, CR LF and "$".
template <const std::string_view& MESSAGE>
constexpr auto DOLLAR_TEXT = [] {
    std::array<char, MESSAGE.size() + 6> text {};
    std::size_t at = 0;
    for (char c : { '\r', '\n' })
        text[at++] = c;
    for (char c : MESSAGE)
        text[at++] = c;
    for (char c : { '\r', '\n', '$' })
        text[at++] = c;
    return text;
}();

// A job run without a host to change: every check passes and there is no keyboard.
class NoSystem final : public SystemServices {
public:
    int major_version() override { return 2; }
    void print_dollar_text(const char*) override { }
    void end_without_code() override { }
    bool get_keyboard_status(std::uint8_t&) override { return false; }
    bool set_keyboard_status(std::uint8_t) override { return false; }
    int request_working_storage(std::size_t) override { return 0; }
    void hold_breaks() override { }
    void take_over_vectors(const BreakHandlers&) override { }
    void give_back_vectors() override { }
    void abandon_work() override { }
    void stop_program() override { }
    void end_by_signal(int) override { }
};

SystemServices& system_of(Job& job)
{
    static NoSystem none;
    return job.system ? *job.system : none;
}

constexpr std::uint8_t RUNNING_KEYBOARD_STATUS(std::uint8_t saved)
{
    return static_cast<std::uint8_t>((saved | CAPS_LOCK) & ~NUM_LOCK);
}

constexpr BreakHandlers OWN_HANDLERS {
    BREAK_HANDLER,
    CTRL_C_HANDLER,
    TERMINATION_HANDLER,
    STOP_HANDLER,
    RESUME_HANDLER,
};

} // namespace

void START_PROGRAM(Job& job)
{
    SystemServices& system = system_of(job);
    if (system.major_version() < 2) {
        system.print_dollar_text(DOLLAR_TEXT<NEED_DOS_MESSAGE>.data());
        return system.end_without_code();
    }

    // A break before the vectors are taken would end the program with the locks still changed.
    system.hold_breaks();
    if (system.get_keyboard_status(job.SAVED_KEYBOARD_STATUS))
        job.keyboard_changed = system.set_keyboard_status(RUNNING_KEYBOARD_STATUS(job.SAVED_KEYBOARD_STATUS));

    // The stack the host started the program on is the one it ends on: nothing to record.

    const int error = system.request_working_storage(WORKING_STORAGE_SIZE);
    if (error != 0) {
        system.print_dollar_text(DOLLAR_TEXT<NOT_ENOUGH_RAM_MESSAGE>.data());
        // The keyboard is given back here too: leaving the locks changed after a refusal helps no one.
        return END_PROGRAM(job, error);
    }

    RUNNING_JOB = &job;
    job.vectors_taken = true; // before, since a break held until now arrives during the take-over
    system.take_over_vectors(OWN_HANDLERS);

    job.console.OUTPUT_HANDLE = 1;
    NUMBER_BASE = 10;
    SIGNON(job);
    GO(job);
}

void RESTORE_SYSTEM_STATE(Job& job)
{
    SystemServices& system = system_of(job);
    if (job.vectors_taken)
        system.give_back_vectors();
    job.vectors_taken = false;
    if (job.keyboard_changed)
        system.set_keyboard_status(job.SAVED_KEYBOARD_STATUS);
}

void END_PROGRAM(Job& job, int exit_code)
{
    RESTORE_SYSTEM_STATE(job);
    job.ended = true;
    job.exit_code = exit_code & 0xFF;
    job.ending.exit_program(job.exit_code);
}

void BYE(Job& job) { END_PROGRAM(job, 0); }

// The keyboard controller and the interrupt controller are the host's: nothing to acknowledge.
void BREAK_HANDLER()
{
    system_of(*RUNNING_JOB).abandon_work();
    BYE(*RUNNING_JOB);
}

void CTRL_C_HANDLER()
{
    system_of(*RUNNING_JOB).abandon_work();
    BYE(*RUNNING_JOB);
}

void TERMINATION_HANDLER(int signal)
{
    Job& job = *RUNNING_JOB;
    system_of(job).abandon_work();
    RESTORE_SYSTEM_STATE(job);
    system_of(job).end_by_signal(signal);
}

void STOP_HANDLER()
{
    Job& job = *RUNNING_JOB;
    if (job.keyboard_changed)
        system_of(job).set_keyboard_status(job.SAVED_KEYBOARD_STATUS);
    system_of(job).stop_program();
    // Also where the stop was not carried out (a process group no shell looks after) and no
    // resume will follow.
    RESUME_HANDLER();
}

void RESUME_HANDLER()
{
    Job& job = *RUNNING_JOB;
    if (job.keyboard_changed && job.vectors_taken)
        system_of(job).set_keyboard_status(RUNNING_KEYBOARD_STATUS(job.SAVED_KEYBOARD_STATUS));
}

} // namespace qel
