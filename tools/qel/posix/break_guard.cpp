// The handlers run inside a signal: they only remove the staged file and end, through the host.
#include "qel/break_guard.h"

#include "platform/posix/host_system.h"

#include <csignal>

namespace qel::tool {

namespace {

PosixSystem host;

void end_by(int signal)
{
    host.abandon_work();
    host.end_by_signal(signal);
}

void on_ctrl_break() { end_by(SIGQUIT); }
void on_ctrl_c() { end_by(SIGINT); }
void on_termination(int signal) { end_by(signal); }
void on_stop() { host.stop_program(); }
void on_resume() { }

constexpr BreakHandlers HANDLERS { on_ctrl_break, on_ctrl_c, on_termination, on_stop, on_resume };

sigset_t mask_before;

} // namespace

BreakGuard::BreakGuard()
{
    ::sigprocmask(SIG_SETMASK, nullptr, &mask_before);
    host.take_over_vectors(HANDLERS);
}

BreakGuard::~BreakGuard()
{
    host.give_back_vectors();
    // The host holds breaks from here on, as the program's end wants; the tool carries on.
    ::sigprocmask(SIG_SETMASK, &mask_before, nullptr);
}

} // namespace qel::tool
