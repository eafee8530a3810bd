// The DOS host's way into DOS: interrupt 21h with the registers it takes, and the start-up stub's
// ways back to DOS.
#pragma once

#include <cstdint>

namespace qel::dos {

struct DosRegisters {
    std::uint16_t ax = 0;
    std::uint16_t bx = 0;
    std::uint16_t cx = 0;
    std::uint16_t dx = 0;
    std::uint16_t si = 0;
    std::uint16_t di = 0;
};

constexpr std::uint16_t function(std::uint8_t number, std::uint8_t al = 0)
{
    return static_cast<std::uint16_t>(number << 8 | al);
}

// Makes the call; true when DOS reports a failure (carry set), the error code then in ax.
// A break that arrived during the call and was held for it is taken once the call is done.
bool call_dos(DosRegisters& registers);

// A test build's look at every call before it is made, to raise an interrupt or to make the call
// fail as a critical error answered with Fail would (true). Null in the program.
extern bool (*watch_dos_call)(DosRegisters& registers);

// The stub's ways out (start.S).
extern "C" [[noreturn]] void dos_exit(int code);
extern "C" [[noreturn]] void dos_end_without_code();
extern "C" void dos_move_to_data_area(unsigned segment);

} // namespace qel::dos
