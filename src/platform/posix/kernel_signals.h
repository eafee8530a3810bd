// Signal dispositions and the signal mask, set by the kernel's own calls: the C library's
// sigaction and sigprocmask carry a set of 1024 signals each way, where the kernel's is one word.
#pragma once

#include <cstdint>

namespace qel::kernel_signals {

using Mask = std::uint64_t;
using Handler = void (*)(int);

constexpr Mask of(int signal) { return Mask { 1 } << (signal - 1); }
constexpr Mask EVERY_SIGNAL = ~Mask { 0 }; // the kernel never holds SIGKILL and SIGSTOP

// A disposition as the kernel keeps it.
struct Action {
    Handler handler;
    unsigned long flags;
    void (*restorer)();
    Mask mask;
};

// The program's handler, with the signals of mask held while it runs.
Action handled_by(Handler handler, Mask mask, unsigned long flags);
Action by_default();
Action ignored();

// Each gives true once the kernel took the call; previous may be null.
bool set_action(int signal, const Action& action, Action* previous);
bool change_mask(int how, Mask set, Mask* previous);

} // namespace qel::kernel_signals
