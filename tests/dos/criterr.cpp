// CRITERR.COM, a DOS helper of the tests: runs a program as its child with a critical error put
// to it from inside a chosen DOS call, as DOS puts one (the hook is criterr_hook.S):
//   CRITERR program report call answer [nN] [oOFFSET] [aXX] [k]
// call is the function (AH, two hex digits) the error meets: on a file handle for 3F and 40,
// any call otherwise; answer the digit the prompt the child finds in place gives (0 Ignore,
// 1 Retry, 2 Abort, 3 Fail). nN: only the Nth such call; oOFFSET: only reads covering that file
// offset (decimal); aXX: the answers the call allows, AH bits 3 to 5 in hex (default 38, all);
// k: Ctrl-Break is pressed at the prompt; z: in place of the error the hook divides by zero, with
// a divide-error handler in place that ends the program, as DOS's does. The report file gets one
// line: the prompts put, the DOS calls made from inside a critical error that DOS takes not
// there, and whether the child left any of the vectors 00h 1Bh 1Ch 23h 24h changed. The exit
// code is the child's.
#include "platform/dos/dos_calls.h"

#include <array>
#include <cstdint>
#include <string_view>

using namespace qel::dos;

extern "C" {
extern std::uint8_t crit_call;
extern std::uint8_t crit_answer;
extern std::uint8_t crit_allowed;
extern std::uint8_t crit_break;
extern std::uint8_t crit_divide;
extern std::uint16_t crit_nth;
extern std::uint32_t crit_offset;
extern std::uint16_t crit_prompts;
extern std::uint16_t crit_inside;
extern std::uint32_t crit_before[5];
extern std::uint32_t crit_after[5];
int crit_run(const char* program);
}

namespace {

// The command tail at 80h of the program segment prefix: its length, then its text.
std::string_view command_tail()
{
    std::uintptr_t at = 0x80;
    asm("" : "+r"(at)); // an address the compiler cannot see the object behind
    const auto* tail = reinterpret_cast<const char*>(at);
    return { tail + 1, static_cast<std::uint8_t>(tail[0]) };
}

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

std::uint32_t number(std::string_view digits, unsigned base)
{
    std::uint32_t value = 0;
    for (char c : digits)
        value = value * base + static_cast<unsigned>(c <= '9' ? c - '0' : (c & ~0x20) - 'A' + 10);
    return value;
}

// A word as a zero-terminated name.
struct Name {
    std::array<char, 80> text {};
    explicit Name(std::string_view word)
    {
        for (std::size_t k = 0; k < word.size() && k + 1 < text.size(); ++k)
            text[k] = word[k];
    }
};

struct Line {
    std::array<char, 80> text {};
    std::uint16_t length = 0;
    void add(std::string_view words)
    {
        for (char c : words)
            text[length++] = c;
    }
    void add(unsigned value)
    {
        char digits[6];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0)
            text[length++] = digits[--count];
    }
};

void write_report(const Name& report, const Line& line)
{
    DosRegisters r;
    r.ax = function(0x3C);
    r.dx = near_address(report.text.data());
    if (call_dos_plainly(r))
        return;
    const std::uint16_t handle = r.ax;
    r = {};
    r.ax = function(0x40);
    r.bx = handle;
    r.cx = line.length;
    r.dx = near_address(line.text.data());
    call_dos_plainly(r);
    r = {};
    r.ax = function(0x3E);
    r.bx = handle;
    call_dos_plainly(r);
}

} // namespace

extern "C" [[noreturn]] void dos_refuse_small_block() { dos_exit(8); }

extern "C" [[noreturn, gnu::used]] void dos_main()
{
    Words words { command_tail() };
    const Name program(words.next());
    const Name report(words.next());
    crit_call = static_cast<std::uint8_t>(number(words.next(), 16));
    crit_answer = static_cast<std::uint8_t>(number(words.next(), 10));
    for (std::string_view option = words.next(); !option.empty(); option = words.next()) {
        if (option[0] == 'n')
            crit_nth = static_cast<std::uint16_t>(number(option.substr(1), 10));
        else if (option[0] == 'o')
            crit_offset = number(option.substr(1), 10);
        else if (option[0] == 'a')
            crit_allowed = static_cast<std::uint8_t>(number(option.substr(1), 16));
        else if (option[0] == 'k')
            crit_break = 1;
        else if (option[0] == 'z')
            crit_divide = 1;
    }
    // The segment the .COM was given is all it keeps: the child needs the rest.
    DosRegisters r;
    r.ax = function(0x4A);
    r.bx = 0x1000;
    call_dos_plainly(r);

    const int code = crit_run(program.text.data());
    Line line;
    line.add("prompts ");
    line.add(crit_prompts);
    line.add(" inside ");
    line.add(crit_inside);
    bool same = true;
    for (int k = 0; k < 5; ++k)
        same = same && crit_before[k] == crit_after[k];
    line.add(same ? " vectors same" : " vectors changed");
    if (code < 0)
        line.add(" not run");
    line.add("\r\n");
    write_report(report, line);
    dos_exit(code < 0 ? 255 : code);
}
