// The start of QELSET.COM on an 8086, a 286 and a 386, emulated with libx86emu: a host program of
// the tests. DOS is played by the interrupt hook (versions 30h, text 09h, ends 4Ch and INT 20h);
// the processor's kind by what its FLAGS bits 12 to 15 read back as (stuck on an 8086, clear on a
// 286 in real mode); and the emulation stops at the first instruction an 8086 lacks, which on the
// older two must never come: there it would run as garbage.
//   strict8086 QELSET.COM
// Prints each case that fails and "N passed, N failed"; the exit code is 1 on any failure.
#include <x86emu.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

enum class Cpu { I8086, I286, I386 };

enum class Ending { None, Int20, Exit4C, NotAn8086Instruction, OtherCall, TooLong };

const char* ending_name(Ending ending)
{
    switch (ending) {
    case Ending::None:
        return "nothing";
    case Ending::Int20:
        return "INT 20h";
    case Ending::Exit4C:
        return "function 4Ch";
    case Ending::NotAn8086Instruction:
        return "an instruction an 8086 lacks";
    case Ending::OtherCall:
        return "another interrupt or DOS call";
    case Ending::TooLong:
        return "no end within the instruction limit";
    }
    return "?";
}

constexpr unsigned PSP_SEGMENT = 0x1000;
constexpr unsigned INSTRUCTION_LIMIT = 20000;

struct Machine {
    Cpu cpu = Cpu::I8086;
    unsigned dos_major = 5;
    std::string output;
    Ending ending = Ending::None;
    unsigned where = 0;  // the offset of the instruction that stopped it
    unsigned detail = 0; // the exit code, or the interrupt and AH
    unsigned flags = 0;  // FLAGS where it stopped
};

Machine& machine_of(x86emu_t* emu) { return *static_cast<Machine*>(emu->_private); }

unsigned linear(const sel_t& segment, unsigned offset) { return segment.base + (offset & 0xFFFF); }

// True for an opcode (after the segment, LOCK and REP prefixes an 8086 has) that an 8086 lacks:
// the FS, GS and size prefixes, the 0Fh opcodes, and what the 186 and 286 added.
bool not_8086(unsigned byte)
{
    return byte == 0x0F || (byte >= 0x60 && byte <= 0x6F) || byte == 0xC0 || byte == 0xC1 || byte == 0xC8
        || byte == 0xC9;
}

bool is_8086_prefix(unsigned byte)
{
    return byte == 0x26 || byte == 0x2E || byte == 0x36 || byte == 0x3E || byte == 0xF0 || byte == 0xF2
        || byte == 0xF3;
}

// What PUSHF gives on each processor: FLAGS bits 12 to 15 read as set on an 8086 whatever was
// written, as clear on a 286 in real mode, and as written on a 386 but for bit 15 (the emulator's
// own PUSHF clears them all).
unsigned pushed_flags(Cpu cpu, unsigned flags)
{
    switch (cpu) {
    case Cpu::I8086:
        return (flags | 0xF000) & 0xFFFF;
    case Cpu::I286:
        return flags & 0x0FFF;
    case Cpu::I386:
        return flags & 0x7FFF;
    }
    return flags;
}

constexpr unsigned PUSHF = 0x9C;

int before_instruction(x86emu_t* emu)
{
    Machine& machine = machine_of(emu);
    for (;;) {
        const unsigned ip = emu->x86.R_IP;
        unsigned at = ip;
        unsigned byte = x86emu_read_byte_noperm(emu, linear(emu->x86.seg[R_CS_INDEX], at));
        while (is_8086_prefix(byte) && at - ip < 8)
            byte = x86emu_read_byte_noperm(emu, linear(emu->x86.seg[R_CS_INDEX], ++at));
        if (not_8086(byte)) {
            machine.ending = Ending::NotAn8086Instruction;
            machine.where = ip;
            machine.detail = byte;
            return 1;
        }
        if (byte != PUSHF || at != ip)
            return 0;
        // Carried out here, as the processor modelled would, and on to the next instruction.
        emu->x86.R_SP = static_cast<u16>(emu->x86.R_SP - 2);
        x86emu_write_word(
            emu, linear(emu->x86.seg[R_SS_INDEX], emu->x86.R_SP), pushed_flags(machine.cpu, emu->x86.R_FLG));
        emu->x86.R_EIP = (ip + 1) & 0xFFFF;
    }
}

void stop(x86emu_t* emu, Ending ending, unsigned detail)
{
    Machine& machine = machine_of(emu);
    machine.ending = ending;
    machine.detail = detail;
    machine.where = emu->x86.R_IP;
    x86emu_stop(emu);
}

int interrupt(x86emu_t* emu, u8 number, unsigned type)
{
    Machine& machine = machine_of(emu);
    if ((type & 0xFF) != INTR_TYPE_SOFT) {
        stop(emu, Ending::OtherCall, number);
        return 1;
    }
    if (number == 0x20) {
        stop(emu, Ending::Int20, 0);
        return 1;
    }
    const unsigned function = emu->x86.R_AH;
    if (number != 0x21) {
        stop(emu, Ending::OtherCall, number << 8 | function);
    } else if (function == 0x30) {
        emu->x86.R_AX = static_cast<u16>(machine.dos_major);
        emu->x86.R_BX = 0;
    } else if (function == 0x09) {
        for (unsigned k = 0; k < 256; ++k) {
            const unsigned c = x86emu_read_byte_noperm(emu, linear(emu->x86.seg[R_DS_INDEX], emu->x86.R_DX + k));
            if (c == '$')
                break;
            machine.output += static_cast<char>(c);
        }
    } else if (function == 0x4C) {
        stop(emu, Ending::Exit4C, emu->x86.R_AL);
    } else {
        stop(emu, Ending::OtherCall, number << 8 | function);
    }
    return 1;
}

// Loads the program as DOS loads a .COM: a prefix whose word at 2 ends a block of `paragraphs`,
// the file at 100h, a zero word on the stack.
Machine run(const std::vector<unsigned char>& program, Cpu cpu, unsigned dos_major, unsigned paragraphs)
{
    Machine machine;
    machine.cpu = cpu;
    machine.dos_major = dos_major;
    x86emu_t* emu = x86emu_new(X86EMU_PERM_RWX, X86EMU_PERM_RW);
    emu->_private = &machine;
    const unsigned base = PSP_SEGMENT * 16;
    x86emu_write_byte(emu, base, 0xCD);
    x86emu_write_byte(emu, base + 1, 0x20);
    x86emu_write_word(emu, base + 2, PSP_SEGMENT + paragraphs);
    x86emu_write_byte(emu, base + 0x80, 0);
    x86emu_write_byte(emu, base + 0x81, 0x0D);
    for (std::size_t k = 0; k < program.size(); ++k)
        x86emu_write_byte(emu, base + 0x100 + static_cast<unsigned>(k), program[k]);
    const unsigned stack_top = paragraphs >= 0x1000 ? 0xFFFE : paragraphs * 16 - 2;
    x86emu_write_word(emu, base + stack_top, 0);
    for (int index : { R_CS_INDEX, R_DS_INDEX, R_ES_INDEX, R_SS_INDEX })
        x86emu_set_seg_register(emu, emu->x86.seg + index, PSP_SEGMENT);
    emu->x86.R_EIP = 0x100;
    emu->x86.R_ESP = stack_top;
    emu->x86.R_FLG = 0x0202;
    x86emu_set_code_handler(emu, before_instruction);
    x86emu_set_intr_handler(emu, interrupt);
    emu->max_instr = INSTRUCTION_LIMIT;
    if (x86emu_run(emu, X86EMU_RUN_MAX_INSTR) & X86EMU_RUN_MAX_INSTR)
        machine.ending = Ending::TooLong;
    machine.flags = emu->x86.R_FLG;
    x86emu_done(emu);
    return machine;
}

struct Case {
    const char* what;
    Cpu cpu;
    unsigned dos_major;
    unsigned paragraphs; // the block DOS gave the program
    const char* output;
    Ending ending;
};

// An older processor is refused, and so is DOS 1, which is left by INT 20h whatever the memory;
// a 386 under DOS 2 or later goes on, nothing printed, into the code made for it.
constexpr Case CASES[] = {
    { "an 8086 under DOS 5", Cpu::I8086, 5, 0x9000, "\r\nNeed 386\r\n", Ending::Int20 },
    { "a 286 under DOS 5", Cpu::I286, 5, 0x9000, "\r\nNeed 386\r\n", Ending::Int20 },
    { "an 8086 under DOS 2 in less than 64 KB", Cpu::I8086, 2, 0x0800, "\r\nNeed 386\r\n", Ending::Int20 },
    { "an 8086 under DOS 1", Cpu::I8086, 1, 0x9000, "\r\nNeed DOS 2\r\n", Ending::Int20 },
    { "a 386 under DOS 1 in less than 64 KB", Cpu::I386, 1, 0x0800, "\r\nNeed DOS 2\r\n", Ending::Int20 },
    { "a 386 under DOS 5", Cpu::I386, 5, 0x9000, "", Ending::NotAn8086Instruction },
};

void print_text(const std::string& text)
{
    std::printf("\"");
    for (char c : text)
        std::printf(c >= ' ' ? "%c" : "\\x%02X", static_cast<unsigned char>(c));
    std::printf("\"");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: strict8086 QELSET.COM\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::vector<unsigned char> program { std::istreambuf_iterator<char>(file), {} };
    if (program.empty()) {
        std::fprintf(stderr, "strict8086: cannot read %s\n", argv[1]);
        return 2;
    }
    int passed = 0;
    int failed = 0;
    for (const Case& c : CASES) {
        const Machine machine = run(program, c.cpu, c.dos_major, c.paragraphs);
        // The program started with FLAGS 0202h: on a 386, where those bits hold what is written,
        // the check must put back what it found.
        const bool flags_kept = c.cpu != Cpu::I386 || (machine.flags & 0xF000) == 0;
        if (machine.output == c.output && machine.ending == c.ending && flags_kept) {
            ++passed;
            continue;
        }
        ++failed;
        std::printf("FAIL %s:\n    printed ", c.what);
        print_text(machine.output);
        std::printf(
            ", ended by %s at %04X (%X); wanted ", ending_name(machine.ending), machine.where, machine.detail);
        print_text(c.output);
        std::printf(" and %s\n", ending_name(c.ending));
        if (!flags_kept)
            std::printf("    FLAGS left as %04X\n", machine.flags & 0xFFFF);
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
