// qelset: compiles QELSET.DAT in the current folder into the table file KOQEL.SYS.
#include "control/start.h"
#include "platform/host_console.h"
#include "platform/host_files.h"
#include "platform/host_system.h"

int main()
{
    // Before anything is printed, so that not even a start-up refusal can end by SIGPIPE.
    qel::IGNORE_OUTPUT_SIGNALS();
    static qel::HostFiles files;
    static qel::HostConsole console;
    static qel::HostEnding ending;
    static qel::HostSystem system;
    static qel::Job job(files, console, ending, system);
    qel::START_PROGRAM(job);
    return 0;
}
