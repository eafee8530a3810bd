// qelset on Linux: compiles QELSET.DAT in the current folder into the table file KOQEL.SYS.
#include "control/start.h"
#include "platform/posix/host_console.h"
#include "platform/posix/host_ending.h"
#include "platform/posix/host_files.h"
#include "platform/posix/host_system.h"
#include "platform/posix/output_signals.h"

// Flattened: every step of a run is made once, so the compiler keeps each a call of its own, and
// the example's run took 45 user instructions more.
[[gnu::flatten]] int main()
{
    // Before anything is printed, so that not even a start-up refusal can end by SIGPIPE.
    qel::ignore_output_signals();
    // START_PROGRAM never returns, so these live as long as the program does. Locals need neither
    // the guarded first-use set-up nor the exit-time destructors that statics bring along.
    qel::PosixFiles files;
    qel::PosixConsole console;
    qel::HostEnding ending;
    qel::PosixSystem system;
    qel::Job job(files, console);
    qel::Program program { job, system, ending };
    qel::START_PROGRAM(program);
}
