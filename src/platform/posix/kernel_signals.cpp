// The kernel's signal calls, and the return from a handler the kernel needs to be told of on
// x86-64. Through the C library's sigaction, sigprocmask and signal, every run on the example took
// about 800 user instructions more, a sixth of all its own, and through its syscall() 200 more.
#include "platform/posix/kernel_signals.h"

#include "platform/posix/kernel_call.h"

#include <csignal>
#include <sys/syscall.h>

#if !defined(__x86_64__) && !defined(__aarch64__)
#error "the kernel's layout of a signal's disposition is known here for x86-64 and AArch64 only"
#endif

#if defined(__x86_64__)
// A handler returns here, and the kernel puts back what the signal interrupted.
extern "C" void qel_return_from_signal();
asm(R"(
    .pushsection .text.qel_return_from_signal, "ax", @progbits
    .globl qel_return_from_signal
    .hidden qel_return_from_signal
    .type qel_return_from_signal, @function
qel_return_from_signal:
    movl $15, %eax
    syscall
    .size qel_return_from_signal, . - qel_return_from_signal
    .popsection
)");
#endif

namespace qel::kernel_signals {

namespace {

#if defined(__x86_64__)
constexpr unsigned long RESTORER = 0x04000000; // the kernel's SA_RESTORER
void (*const RETURN_FROM_SIGNAL)() = qel_return_from_signal;
#else
constexpr unsigned long RESTORER = 0; // the kernel returns by the code it maps into every process
void (*const RETURN_FROM_SIGNAL)() = nullptr;
#endif

} // namespace

Action handled_by(Handler handler, Mask mask, unsigned long flags)
{
    return { handler, flags | RESTORER, RETURN_FROM_SIGNAL, mask };
}

Action by_default() { return handled_by(SIG_DFL, 0, 0); }

Action ignored() { return handled_by(SIG_IGN, 0, 0); }

bool set_action(int signal, const Action& action, Action* previous)
{
    return kernel::call(SYS_rt_sigaction, signal, &action, previous, sizeof(Mask)) == 0;
}

bool change_mask(int how, Mask set, Mask* previous)
{
    return kernel::call(SYS_rt_sigprocmask, how, &set, previous, sizeof(Mask)) == 0;
}

} // namespace qel::kernel_signals
