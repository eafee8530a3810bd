// QELTEST.COM, QELSET.COM as the tests build it: DOSBox raises neither Ctrl-Break, Ctrl-C nor a
// critical error by itself, so this build raises one in software at a point of the run named on
// its command line:
//   QELTEST what point [busy] [answer]
// what is 1B (Ctrl-Break), 23 (Ctrl-C) or 24 (critical error), or kb (the keyboard status byte
// is written to KBD.TXT), tg (Num Lock and Scroll Lock are toggled, as a user would) or hX (the
// held-key bits, Shift, Ctrl and Alt, become the hex digit X, as keys pressed or let go) or bk
// (the traces a Ctrl-Break leaves: the BIOS's break flag set and its 0000h key in the keyboard
// buffer between two typed keys, the three wrapping round the buffer's end); point is
// open (the settings file's open), section (the second section's marker found), create, write,
// delete or rename (the table update's calls), or banner (the banner's text written). With busy,
// DOS's "in DOS" count is raised around the interrupt, as if it came while DOS carried out that
// call. A critical error is raised before the call: answered with Fail (3) the call fails, with
// Abort (2) the program ends as DOS would end it, with Retry (1) or Ignore (0) the call is made.
// A digit as answer puts a handler that always answers so in place before the program starts,
// as the handler the program finds; DOS puts the one before back when the program ends.
#include "control/start.h"
#include "helpers.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_system.h"
#include "platform/dos/interrupts.h"

#include <string_view>

using namespace qel::dos;
using namespace qel::dos::helpers;

namespace {

enum class Point { Open, Section, Create, Write, Delete, Rename, Banner };

// The handler found at start when the command line names an answer.
asm(".pushsection .codedata.fake_critical, \"awx\", @progbits\n"
    "fake_critical_answer: .byte 3\n"
    ".globl fake_critical_entry\n"
    "fake_critical_entry:\n"
    "    movb %cs:fake_critical_answer, %al\n"
    "    iretw\n"
    ".globl fake_critical_answer\n"
    ".popsection");
extern "C" void fake_critical_entry();
extern "C" std::uint8_t fake_critical_answer;

std::uint8_t vector = 0; // the interrupt, or KEYBOARD, TOGGLE or HELD
constexpr std::uint8_t KEYBOARD = 1;
constexpr std::uint8_t TOGGLE = 2;
constexpr std::uint8_t HELD = 3;
constexpr std::uint8_t BREAK_TRACES = 4;
std::uint8_t held_keys = 0;
Point point = Point::Open;
bool busy = false;
bool raised = false;

void set_in_dos(std::uint8_t count)
{
    asm volatile("movw %w0, %%fs\n\tmovb %1, %%fs:(%k2)"
                 :
                 : "r"(in_dos_flag[1]), "q"(count), "r"(static_cast<std::uint32_t>(in_dos_flag[0]))
                 : "memory");
}

void write_keyboard_file()
{
    Line line;
    line.hex(bios_byte(KEYBOARD_STATUS), 2);
    write_file("KBD.TXT", line.text.data(), line.length);
}

void toggle_locks()
{
    asm volatile("movw $0x40, %%ax\n\tmovw %%ax, %%fs\n\txorb $0x30, %%fs:0x17" : : : "ax", "memory");
}

void set_held_keys()
{
    asm volatile("movw $0x40, %%ax\n\tmovw %%ax, %%fs\n\tandb $0xF0, %%fs:0x17\n\torb %0, %%fs:0x17"
                 :
                 : "q"(held_keys)
                 : "ax", "memory");
}

// 'a', the break's 0000h and 'b' from the buffer's last two words on, and the flag's bit 7.
void leave_break_traces()
{
    asm volatile("movw $0x40, %%ax\n\tmovw %%ax, %%fs\n\tcli\n\t"
                 "movw $0x3A, %%fs:0x1A\n\tmovw $0x1E61, %%fs:0x3A\n\tmovw $0, %%fs:0x3C\n\t"
                 "movw $0x3062, %%fs:0x1E\n\tmovw $0x20, %%fs:0x1C\n\torb $0x80, %%fs:0x71\n\tsti"
                 :
                 :
                 : "ax", "memory");
}

// Gives the answer to a critical error, 0 for the others.
std::uint8_t raise()
{
    raised = true;
    if (vector == KEYBOARD) {
        write_keyboard_file();
        return 0;
    }
    if (vector == TOGGLE) {
        toggle_locks();
        return 0;
    }
    if (vector == HELD) {
        set_held_keys();
        return 0;
    }
    if (vector == BREAK_TRACES) {
        leave_break_traces();
        return 0;
    }
    if (busy)
        set_in_dos(1);
    std::uint16_t answer = 0;
    if (vector == 0x1B)
        asm volatile("int $0x1B" : : : "memory");
    else if (vector == 0x23)
        asm volatile("int $0x23" : : : "memory");
    else // a write error on drive C:, "write protected", with Fail, Retry and Ignore allowed
        asm volatile("int $0x24" : "=a"(answer) : "a"(0x3902), "D"(0) : "memory");
    if (busy)
        set_in_dos(0);
    return static_cast<std::uint8_t>(answer);
}

bool at_point(const DosRegisters& r)
{
    const std::uint8_t call = static_cast<std::uint8_t>(r.ax >> 8);
    switch (point) {
    case Point::Open:
        return call == 0x3D;
    case Point::Create:
        return call == 0x3C;
    case Point::Write:
        return call == 0x40 && r.bx != 1;
    case Point::Delete:
        return call == 0x41;
    case Point::Rename:
        return call == 0x56;
    case Point::Banner:
        return call == 0x40 && r.bx == 1 && r.cx > 2;
    case Point::Section:
        return false;
    }
    return false;
}

bool watch(DosRegisters& r)
{
    if (raised || !at_point(r))
        return false;
    const std::uint8_t answer = raise();
    if (vector != 0x24)
        return false;
    if (answer == 2) { // DOS ends the program on Abort
        DosRegisters end;
        end.ax = function(0x4C);
        call_dos_plainly(end);
    }
    return answer == 3;
}

class SectionWatch final : public qel::SettingsObserver {
public:
    void line_read(const qel::LineEvent& event) override
    {
        if (point == Point::Section && !raised && event.use == qel::LineUse::Marker && event.section == 2)
            raise();
    }
    void reading_stopped(const qel::ReadStop&) override { }
};

// DS is the code's segment still: the program has not moved to its data area yet.
void use_fake_critical_handler(std::uint8_t answer)
{
    fake_critical_answer = answer;
    DosRegisters r;
    r.ax = function(0x25, 0x24);
    r.dx = near_address(reinterpret_cast<const void*>(fake_critical_entry));
    call_dos_plainly(r);
}

void read_command_line()
{
    Words words { command_tail() };
    const std::string_view number = words.next();
    vector = number == "1B" ? 0x1B
        : number == "23"    ? 0x23
        : number == "kb"    ? KEYBOARD
        : number == "tg"    ? TOGGLE
        : number == "bk"    ? BREAK_TRACES
        : number[0] == 'h'  ? HELD
                            : 0x24;
    if (vector == HELD && number.size() == 2)
        held_keys = static_cast<std::uint8_t>(hex_digit(number[1]));
    const std::string_view name = words.next();
    constexpr std::string_view NAMES[] = { "open", "section", "create", "write", "delete", "rename", "banner" };
    for (int k = 0; k < 7; ++k) {
        if (name == NAMES[k])
            point = static_cast<Point>(k);
    }
    for (std::string_view option = words.next(); !option.empty(); option = words.next()) {
        if (option == "busy")
            busy = true;
        else if (option[0] >= '0' && option[0] <= '3')
            use_fake_critical_handler(static_cast<std::uint8_t>(option[0] - '0'));
    }
}

} // namespace

extern "C" [[noreturn, gnu::used]] void dos_main()
{
    read_command_line();
    watch_dos_call = watch;
    static DosFiles files;
    static DosConsole console;
    static DosEnding ending;
    static DosSystem system(files);
    static SectionWatch sections;
    static qel::Job job(files, console, &sections);
    static qel::Program program { job, system, ending };
    qel::START_PROGRAM(program);
}
