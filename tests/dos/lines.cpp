// LINES.COM, the least work a reader of QELSET.DAT can do: the file read 32 KB at a time and each
// line end found by one REPNE SCASB. The DOS read-speed test measures QELSET.COM against it.
// Writes the number of LF bytes found, in hex, and CR LF.
#include "helpers.h"

#include <cstdint>

using namespace qel::dos;
using namespace qel::dos::helpers;

extern "C" std::uint8_t __read_ahead_start[];

namespace {

constexpr std::uint16_t BLOCK = 0x8000;

// LF bytes among count bytes from text.
std::uint32_t count_line_feeds(const std::uint8_t* text, std::uint32_t count)
{
    std::uint32_t found = 0;
    while (count != 0) {
        bool hit;
        asm volatile("repne scasb" : "+D"(text), "+c"(count), "=@ccz"(hit) : "a"(10) : "memory");
        if (hit)
            ++found;
    }
    return found;
}

} // namespace

extern "C" [[noreturn, gnu::used]] void dos_main()
{
    DosRegisters r;
    r.ax = function(0x3D);
    r.dx = near_address("QELSET.DAT");
    if (call_dos(r))
        dos_exit(1);
    const std::uint16_t handle = r.ax;
    std::uint32_t lines = 0;
    for (;;) {
        r = {};
        r.ax = function(0x3F);
        r.bx = handle;
        r.cx = BLOCK;
        r.dx = near_address(__read_ahead_start);
        if (call_dos(r) || r.ax == 0)
            break;
        lines += count_line_feeds(__read_ahead_start, r.ax);
    }
    Line line;
    line.hex(lines, 8);
    line.print();
    dos_exit(0);
}
