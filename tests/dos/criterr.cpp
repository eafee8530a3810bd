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
#include "helpers.h"

#include <cstdint>

using namespace qel::dos;
using namespace qel::dos::helpers;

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
    line.decimal(crit_prompts);
    line.add(" inside ");
    line.decimal(crit_inside);
    bool same = true;
    for (int k = 0; k < 5; ++k)
        same = same && crit_before[k] == crit_after[k];
    line.add(same ? " vectors same" : " vectors changed");
    if (code < 0)
        line.add(" not run");
    line.add("\r\n");
    write_file(report.text.data(), line.text.data(), line.length);
    dos_exit(code < 0 ? 255 : code);
}
