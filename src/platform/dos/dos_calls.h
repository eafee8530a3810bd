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

// The offset DOS takes for an address in the program's segment.
inline std::uint16_t near_address(const void* address)
{
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(address));
}

// Makes the call; true when DOS reports a failure (carry set), the error code then in ax.
// A break that arrived during the call and was held for it is taken once the call is done.
bool call_dos(DosRegisters& registers);

// The call alone, with no test build's look and no break taken after it.
inline bool call_dos_plainly(DosRegisters& r)
{
    bool carry;
    asm volatile("int $0x21"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di), "=@ccc"(carry)
                 :
                 : "memory");
    return carry;
}

// A test build's look at every call before it is made, to raise an interrupt or to make the call
// fail as a critical error answered with Fail would (true). Null in the program.
extern bool (*watch_dos_call)(DosRegisters& registers);

// The stub's ways out (start.S).
extern "C" [[noreturn]] void dos_exit(int code);
extern "C" [[noreturn]] void dos_end_without_code();
extern "C" void dos_move_to_data_area(unsigned segment);

} // namespace qel::dos
