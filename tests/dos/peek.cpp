// PEEK.COM, a DOS helper of the tests: sets or shows the BIOS keyboard status byte, and shows the
// five vectors the program takes over.
//   PEEK kbd XX     sets the byte to XX (two hex digits)
//   PEEK kbd        writes the byte as two hex digits and CR LF
//   PEEK vectors    writes the vectors 00h 1Bh 1Ch 23h 24h as SSSS:OOOO, one line
//   PEEK ticks      writes the BIOS timer count (0040h:006Ch, 18.2 a second) in hex
//   PEEK keys       writes the BIOS break flag byte (0040h:0071h) and the words in the keyboard
//                   buffer, head to tail, in hex; then empties the buffer and clears the flag
#include "helpers.h"

#include <array>
#include <cstdint>
#include <string_view>

using namespace qel::dos;
using namespace qel::dos::helpers;

namespace {

constexpr std::array<std::uint8_t, 5> PROGRAM_VECTORS = { 0x00, 0x1B, 0x1C, 0x23, 0x24 };

std::uint32_t get_vector(std::uint8_t number)
{
    std::uint16_t offset;
    std::uint16_t segment;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %w1\n\tpopw %%es"
                 : "=b"(offset), "=&c"(segment)
                 : "a"(function(0x35, number)));
    return static_cast<std::uint32_t>(segment) << 16 | offset;
}

// The command tail without the blanks around it and its CR.
std::string_view trimmed_tail()
{
    std::string_view text = command_tail();
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

void show_and_empty_keys(Line& line)
{
    asm volatile("cli");
    line.hex(bios_word(0x70) >> 8, 2);
    const std::uint16_t start = bios_word(0x80);
    const std::uint16_t end = bios_word(0x82);
    const std::uint16_t tail = bios_word(0x1C);
    for (std::uint16_t at = bios_word(0x1A); at != tail && line.length < 70;) {
        line.add(' ');
        line.hex(bios_word(at), 4);
        at = static_cast<std::uint16_t>(at + 2 == end ? start : at + 2);
    }
    asm volatile("movw $0x40, %%ax\n\tmovw %%ax, %%fs\n\tmovw %%fs:0x1C, %%ax\n\tmovw %%ax, %%fs:0x1A\n\t"
                 "andb $0x7F, %%fs:0x71\n\tsti"
                 :
                 :
                 : "ax", "memory");
    line.print();
}

} // namespace

extern "C" [[noreturn, gnu::used]] void dos_main()
{
    const std::string_view words = trimmed_tail();
    Line line;
    if (words.substr(0, 3) == "kbd" && words.size() >= 6) {
        set_bios_byte(KEYBOARD_STATUS, static_cast<std::uint8_t>(number(words.substr(4, 2), 16)));
    } else if (words == "kbd") {
        line.hex(bios_byte(KEYBOARD_STATUS), 2);
        line.print();
    } else if (words == "vectors") {
        for (std::uint8_t number : PROGRAM_VECTORS) {
            const std::uint32_t address = get_vector(number);
            line.hex(address >> 16, 4);
            line.add(':');
            line.hex(address & 0xFFFF, 4);
            line.add(' ');
        }
        line.print();
    } else if (words == "ticks") {
        std::uint32_t ticks;
        asm volatile("movw $0x40, %%ax\n\tmovw %%ax, %%fs\n\tmovl %%fs:0x6C, %0" : "=r"(ticks) : : "ax");
        line.hex(ticks, 8);
        line.print();
    } else if (words == "keys") {
        show_and_empty_keys(line);
    } else {
        dos_exit(2);
    }
    dos_exit(0);
}
