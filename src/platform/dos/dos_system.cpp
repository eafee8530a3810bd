// Start-up and termination on DOS: 30h version, 09h refusal, 4Ah and 48h memory, the keyboard
// status byte at 0040h:0017h, 35h and 25h for the vectors, 4Ch to end.
#include "platform/dos/dos_system.h"

#include "platform/dos/break_traces.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/interrupts.h"

#include <array>

namespace qel::dos {

namespace {

// The program's own block (the prefix and a whole segment), the block kept in reserve, and the
// data area, in paragraphs of 16 bytes.
constexpr std::uint16_t PROGRAM_BLOCK = 4112;
constexpr std::uint16_t RESERVED_BLOCK = 129;
constexpr std::uint16_t DATA_AREA = 4096;
static_assert((PROGRAM_BLOCK + RESERVED_BLOCK + DATA_AREA) * 16 == WORKING_STORAGE_SIZE);
// DOS puts a header paragraph before each of the two blocks asked for, so the program takes 8,339
// paragraphs, and its environment's copy and that block's header come before them.

// The BIOS keyboard status byte and its two lock bits the run changes.
constexpr std::uint16_t BIOS_DATA_SEGMENT = 0x40;
constexpr std::uint16_t KEYBOARD_STATUS = 0x17;
constexpr LockBits BIOS_LOCKS { 0x40, 0x20 };
// Its bits of the keys held down: Alt, Ctrl, left and right Shift.
constexpr std::uint8_t HELD_KEYS = 0x0F;

// The number end_by_signal is given for a critical error answered with Abort.
constexpr int CRITICAL_ERROR = 0x24;

void (*termination)(int signal) = nullptr;

void abort_after_critical_error() { termination(CRITICAL_ERROR); }

} // namespace

int DosSystem::major_version()
{
    DosRegisters r;
    r.ax = function(0x30);
    call_dos(r);
    files_.set_version(r.ax & 0xFF, r.ax >> 8);
    return r.ax & 0xFF;
}

// DOS's direct print ends its text at a "$", which the host adds; a longer text is cut.
void DosSystem::print_refusal(std::string_view text)
{
    char framed[64];
    std::size_t length = 0;
    for (; length < text.size() && length + 1 < sizeof framed; ++length)
        framed[length] = text[length];
    framed[length] = '$';
    DosRegisters r;
    r.ax = function(0x09);
    r.dx = near_address(framed);
    call_dos(r);
}

void DosSystem::end_without_code() { dos_end_without_code(); }

LockBits DosSystem::lock_bits() const { return BIOS_LOCKS; }

bool DosSystem::get_keyboard_status(std::uint8_t& status)
{
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:%c2, %0"
                 : "=q"(status)
                 : "r"(BIOS_DATA_SEGMENT), "i"(KEYBOARD_STATUS));
    return true;
}

// Only the lock and Insert states (bits 4 to 7) are the program's to set or give back: the
// Shift, Ctrl and Alt bits say which keys are down now, and a key let go during the run would
// otherwise stay down after it. Interrupts wait meanwhile, so that a key's own change is not lost.
bool DosSystem::set_keyboard_status(std::uint8_t status)
{
    std::uint8_t byte;
    asm volatile("movw %w2, %%fs\n\t"
                 "pushfw\n\t"
                 "cli\n\t"
                 "movb %%fs:%c3, %0\n\t"
                 "andb %4, %0\n\t"
                 "orb %1, %0\n\t"
                 "movb %0, %%fs:%c3\n\t"
                 "popfw"
                 : "=&q"(byte)
                 : "q"(static_cast<std::uint8_t>(status & ~HELD_KEYS)), "r"(BIOS_DATA_SEGMENT),
                 "i"(KEYBOARD_STATUS), "i"(HELD_KEYS)
                 : "memory", "cc");
    return true;
}

int DosSystem::request_working_storage(std::size_t)
{
    DosRegisters r;
    r.ax = function(0x4A); // ES is the program segment prefix's segment still
    r.bx = PROGRAM_BLOCK;
    if (call_dos(r))
        return r.ax;
    for (std::uint16_t paragraphs : { RESERVED_BLOCK, DATA_AREA }) {
        r = {};
        r.ax = function(0x48);
        r.bx = paragraphs;
        if (call_dos(r))
            return r.ax;
    }
    dos_move_to_data_area(r.ax);
    return 0;
}

void DosSystem::hold_breaks() { breaks_held = 1; }

void DosSystem::take_over_vectors(const BreakHandlers& handlers)
{
    break_routine = handlers.ctrl_break;
    ctrl_c_routine = handlers.ctrl_c;
    termination = handlers.termination;
    abort_routine = abort_after_critical_error;
    dos_take_over_vectors();
    breaks_held = 0;
    take_break_held_during_call();
}

void DosSystem::give_back_vectors()
{
    breaks_held = 1;
    // A Ctrl-Break the program has taken is its own: left in the BIOS's data, the next DOS call
    // would find it and end the program as by Ctrl-C, and the shell would see it after.
    forget_break_traces();
    if (in_critical_error)
        dos_write_back_vectors(); // DOS takes no call of 25h from inside a critical error
    else
        dos_give_back_vectors();
}

void DosSystem::abandon_work() { files_.abandon_staged(!in_critical_error); }

void DosSystem::end_by_signal(int) { dos_answer_abort(); }

void DosConsole::write_bytes(int handle, const std::uint8_t* bytes, std::size_t count)
{
    DosRegisters r;
    r.ax = function(0x40);
    r.bx = static_cast<std::uint16_t>(handle);
    r.cx = static_cast<std::uint16_t>(count);
    r.dx = near_address(bytes);
    call_dos(r);
}

void DosEnding::exit_program(int code) { dos_exit(code); }

// The start-up text, framed for DOS's direct print, that the program brings (dos_start_texts.cpp),
// seen here, as by the stub, as its bytes.
extern "C" const char dos_not_enough_ram_text[];

// The start-up stub's refusal when DOS gave the program less than its segment: nothing has been
// changed, and the stack is DOS's.
extern "C" [[noreturn]] void dos_refuse_small_block()
{
    DosRegisters r;
    r.ax = function(0x09);
    r.dx = near_address(dos_not_enough_ram_text);
    call_dos_plainly(r); // the zeroed storage is not cleared on this path
    dos_exit(NOT_ENOUGH_MEMORY);
}

} // namespace qel::dos
