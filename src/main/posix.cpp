// qelset on Linux: compiles QELSET.DAT in the current folder into the table file KOQEL.SYS.
#include "control/start.h"
#include "platform/posix/host_console.h"
#include "platform/posix/host_files.h"
#include "platform/posix/host_system.h"

int main()
{
    // Before anything is printed, so that not even a start-up refusal can end by SIGPIPE.
    qel::ignore_output_signals();
    static qel::HostFiles files;
    static qel::HostConsole console;
    static qel::HostEnding ending;
    static qel::HostSystem system;
    static qel::Job job(files, console);
    static qel::Program program { job, system, ending };
    qel::START_PROGRAM(program);
}
