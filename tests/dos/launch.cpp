// LAUNCH.COM, a DOS helper of the tests: runs a program with exactly so much memory free, and says
// how DOS saw it end.
//   LAUNCH paragraphs program
// Every free block is taken, then the largest given back but for the paragraphs named (0: all of
// it), so that DOS has one free block of that size, its header apart, for the program's
// environment and the program. The program runs by function 4Bh; afterwards a line "ENDED XXXX"
// gives what function 4Dh answers (AH how it ended: 0 normally, 1 by Ctrl-C, 2 by a critical
// error; AL its exit code) and a line "ENV XXXX" the paragraphs of this helper's own environment.
#include "helpers.h"

#include <cstdint>
#include <string_view>

using namespace qel::dos;
using namespace qel::dos::helpers;

namespace {

struct ExecParameters {
    std::uint16_t environment = 0; // 0: a copy of this program's
    std::uint16_t tail_offset = 0;
    std::uint16_t tail_segment = 0;
    std::uint16_t fcb1_offset = 0x5C;
    std::uint16_t fcb1_segment = 0;
    std::uint16_t fcb2_offset = 0x6C;
    std::uint16_t fcb2_segment = 0;
};

std::uint16_t code_segment()
{
    std::uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

void print_line(std::string_view label, std::uint16_t value)
{
    Line line;
    line.add(label);
    line.hex(value, 4);
    line.print();
}

// The largest free block's size: function 48h refuses FFFFh paragraphs and says it.
std::uint16_t largest_free()
{
    DosRegisters r;
    r.ax = function(0x48);
    r.bx = 0xFFFF;
    call_dos_plainly(r);
    return r.bx;
}

std::uint16_t allocate(std::uint16_t paragraphs)
{
    DosRegisters r;
    r.ax = function(0x48);
    r.bx = paragraphs;
    return call_dos_plainly(r) ? 0 : r.ax;
}

bool resize(std::uint16_t segment, std::uint16_t paragraphs)
{
    bool failed;
    asm volatile("pushw %%es\n\tmovw %w1, %%es\n\tint $0x21\n\tpopw %%es"
                 : "=@ccc"(failed), "+r"(segment)
                 : "a"(function(0x4A)), "b"(paragraphs)
                 : "memory");
    return !failed;
}

// Leaves one free block of the paragraphs asked for, or all memory free when they are 0.
bool leave_free(std::uint16_t paragraphs)
{
    // This helper keeps its own segment only.
    if (!resize(code_segment(), 0x1000))
        return false;
    if (paragraphs == 0)
        return true;
    const std::uint16_t biggest = largest_free();
    if (biggest < paragraphs + 1)
        return false;
    const std::uint16_t kept = allocate(biggest);
    // Smaller free blocks elsewhere are taken too: the environment would go there first.
    for (std::uint16_t size = largest_free(); size != 0; size = largest_free()) {
        if (allocate(size) == 0)
            return false;
    }
    return kept != 0 && resize(kept, static_cast<std::uint16_t>(biggest - paragraphs - 1));
}

} // namespace

extern "C" [[noreturn, gnu::used]] void dos_main()
{
    Words words { command_tail() };
    const auto paragraphs = static_cast<std::uint16_t>(number(words.next(), 10));
    const std::string_view program = words.next();
    const Name name(program);
    if (program.empty() || program.size() >= name.text.size())
        dos_exit(2);
    // The environment's size, from the header of its block (the paragraph before it); its segment
    // is at 2Ch of the prefix, which DS is on.
    std::uint16_t environment;
    asm volatile("movw 0x2C, %0" : "=r"(environment));
    std::uint16_t environment_size;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:3, %0" : "=r"(environment_size) : "r"(environment - 1));
    if (!leave_free(paragraphs))
        dos_exit(3);
    static const char empty_tail[] = { 0, '\r' };
    ExecParameters parameters;
    parameters.tail_offset = near_address(empty_tail);
    parameters.tail_segment = parameters.fcb1_segment = parameters.fcb2_segment = code_segment();
    if (dos_run_program(name.text.data(), &parameters) != 0)
        dos_exit(4);
    DosRegisters r;
    r.ax = function(0x4D);
    call_dos_plainly(r);
    print_line("ENDED ", r.ax);
    print_line("ENV ", environment_size);
    dos_exit(0);
}
