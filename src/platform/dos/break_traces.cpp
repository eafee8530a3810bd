// The BIOS's traces of a Ctrl-Break: bit 7 of the break flag at 0040h:0071h, and the word 0000h
// that its keyboard interrupt puts in the keyboard buffer (0040h:001Ah head, 001Ch tail, the
// buffer's bounds at 0080h and 0082h).
#include "platform/dos/break_traces.h"

#include <cstdint>

namespace qel::dos {

namespace {

constexpr std::uint16_t BIOS_DATA_SEGMENT = 0x40;
constexpr std::uint16_t BREAK_FLAG = 0x71;
constexpr std::uint8_t BREAK_PRESSED = 0x80;
constexpr std::uint16_t BUFFER_HEAD = 0x1A;
constexpr std::uint16_t BUFFER_TAIL = 0x1C;
constexpr std::uint16_t BUFFER_START = 0x80;
constexpr std::uint16_t BUFFER_END = 0x82;
// Where the buffer lies on a BIOS that keeps no bounds.
constexpr std::uint16_t USUAL_START = 0x1E;
constexpr std::uint16_t USUAL_END = 0x3E;

std::uint16_t bios_word(std::uint16_t offset)
{
    std::uint16_t value;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%k2), %0"
                 : "=r"(value)
                 : "r"(BIOS_DATA_SEGMENT), "r"(static_cast<std::uint32_t>(offset))
                 : "memory");
    return value;
}

void set_bios_word(std::uint16_t offset, std::uint16_t value)
{
    asm volatile("movw %w0, %%fs\n\tmovw %w1, %%fs:(%k2)"
                 :
                 : "r"(BIOS_DATA_SEGMENT), "r"(value), "r"(static_cast<std::uint32_t>(offset))
                 : "memory");
}

} // namespace

void forget_break_traces()
{
    // The keyboard interrupt changes the buffer too: it waits until the buffer is whole again.
    std::uint16_t flags;
    asm volatile("pushfw\n\tpopw %0\n\tcli" : "=r"(flags) : : "memory");
    // The flag's byte goes with the one before it (the timer's day count), which is written back
    // as it was read.
    const std::uint16_t flag_word = bios_word(BREAK_FLAG - 1);
    set_bios_word(BREAK_FLAG - 1, static_cast<std::uint16_t>(flag_word & ~(BREAK_PRESSED << 8)));

    std::uint16_t start = bios_word(BUFFER_START);
    std::uint16_t end = bios_word(BUFFER_END);
    if (start == 0 || end <= start) {
        start = USUAL_START;
        end = USUAL_END;
    }
    const auto next = [start, end](std::uint16_t at) {
        at = static_cast<std::uint16_t>(at + 2);
        return at >= end ? start : at;
    };
    const std::uint16_t tail = bios_word(BUFFER_TAIL);
    std::uint16_t kept = bios_word(BUFFER_HEAD);
    for (std::uint16_t at = kept; at != tail; at = next(at)) {
        const std::uint16_t key = bios_word(at);
        if (key != 0) {
            set_bios_word(kept, key);
            kept = next(kept);
        }
    }
    set_bios_word(BUFFER_TAIL, kept);
    asm volatile("pushw %0\n\tpopfw" : : "r"(flags) : "memory", "cc");
}

} // namespace qel::dos
