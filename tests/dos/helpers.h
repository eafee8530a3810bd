// What the tests' own DOS programs share: the words of their command line, numbers in them, a line
// of text built and written to standard output or a file, and the BIOS's data. Each program is one
// source file, so all of it is inline here.
#pragma once

#include "platform/dos/dos_calls.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace qel::dos::helpers {

// The command tail at 80h of the program segment prefix: its length, then its text.
inline std::string_view command_tail()
{
    std::uintptr_t at = 0x80;
    asm("" : "+r"(at)); // an address the compiler cannot see the object behind
    const auto* tail = reinterpret_cast<const char*>(at);
    return { tail + 1, static_cast<std::uint8_t>(tail[0]) };
}

// The words of a command tail, one at a time; an empty word once they are all read.
struct Words {
    std::string_view text;
    std::string_view next()
    {
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        std::size_t length = 0;
        while (length < text.size() && text[length] != ' ' && text[length] != '\r')
            ++length;
        const std::string_view word = text.substr(0, length);
        text.remove_prefix(length);
        return word;
    }
};

constexpr unsigned hex_digit(char c) { return static_cast<unsigned>(c <= '9' ? c - '0' : (c & ~0x20) - 'A' + 10); }

constexpr std::uint32_t number(std::string_view digits, unsigned base)
{
    std::uint32_t value = 0;
    for (char c : digits)
        value = value * base + hex_digit(c);
    return value;
}

// A word as a zero-terminated name, cut to fit.
struct Name {
    std::array<char, 80> text {};
    explicit Name(std::string_view word)
    {
        for (std::size_t k = 0; k < word.size() && k + 1 < text.size(); ++k)
            text[k] = word[k];
    }
};

// Makes the file, or empties it, and writes the bytes; nothing is told when DOS refuses.
inline void write_file(const char* name, const void* bytes, std::uint16_t count)
{
    DosRegisters r;
    r.ax = function(0x3C);
    r.dx = near_address(name);
    if (call_dos_plainly(r))
        return;
    const std::uint16_t handle = r.ax;
    r = {};
    r.ax = function(0x40);
    r.bx = handle;
    r.cx = count;
    r.dx = near_address(bytes);
    call_dos_plainly(r);
    r = {};
    r.ax = function(0x3E);
    r.bx = handle;
    call_dos_plainly(r);
}

// A line of text built piece by piece.
struct Line {
    std::array<char, 80> text {};
    std::uint16_t length = 0;
    void add(char c) { text[length++] = c; }
    void add(std::string_view words)
    {
        for (char c : words)
            add(c);
    }
    void decimal(unsigned value)
    {
        char digits[10];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0)
            add(digits[--count]);
    }
    void hex(std::uint32_t value, int digits)
    {
        for (int k = digits - 1; k >= 0; --k)
            add("0123456789ABCDEF"[(value >> (4 * k)) & 15]);
    }
    // Ends the line with CR LF and writes it to standard output.
    void print()
    {
        add("\r\n");
        DosRegisters r;
        r.ax = function(0x40);
        r.bx = 1;
        r.cx = length;
        r.dx = near_address(text.data());
        call_dos_plainly(r);
    }
};

// Runs the program named by function 4Bh with the parameter block given (run_program.S); gives
// 1 when DOS refused, 0 once the program has run.
extern "C" int dos_run_program(const char* name, const void* parameters);

// The BIOS's data at segment 40h.
inline std::uint8_t bios_byte(std::uint16_t offset)
{
    std::uint8_t value;
    asm volatile("movw $0x40, %%ax\n\tmovw %%ax, %%fs\n\tmovb %%fs:(%k1), %0"
                 : "=q"(value)
                 : "r"(static_cast<std::uint32_t>(offset))
                 : "ax");
    return value;
}

inline std::uint16_t bios_word(std::uint16_t offset)
{
    std::uint16_t value;
    asm volatile("movw $0x40, %%ax\n\tmovw %%ax, %%fs\n\tmovw %%fs:(%k1), %0"
                 : "=r"(value)
                 : "r"(static_cast<std::uint32_t>(offset))
                 : "ax");
    return value;
}

inline void set_bios_byte(std::uint16_t offset, std::uint8_t value)
{
    asm volatile("movw $0x40, %%ax\n\tmovw %%ax, %%fs\n\tmovb %0, %%fs:(%k1)"
                 :
                 : "q"(value), "r"(static_cast<std::uint32_t>(offset))
                 : "ax", "memory");
}

constexpr std::uint16_t KEYBOARD_STATUS = 0x17; // the BIOS's keyboard status byte

} // namespace qel::dos::helpers
