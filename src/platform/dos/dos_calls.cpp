// Interrupt 21h from C++. The registers go in and come back whole; DOS leaves the upper halves of
// the 32-bit registers alone, so the compiled code may keep values there across the call.
#include "platform/dos/dos_calls.h"

#include "platform/dos/interrupts.h"

namespace qel::dos {

bool (*watch_dos_call)(DosRegisters& registers) = nullptr;

namespace {

// The error code DOS gives for a call that a critical error ended with Fail.
constexpr std::uint16_t FAIL_ON_CRITICAL_ERROR = 83;

} // namespace

bool call_dos(DosRegisters& r)
{
    if (watch_dos_call && watch_dos_call(r)) {
        r.ax = FAIL_ON_CRITICAL_ERROR;
        take_break_held_during_call();
        return true;
    }
    const bool carry = call_dos_plainly(r);
    take_break_held_during_call();
    return carry;
}

} // namespace qel::dos
