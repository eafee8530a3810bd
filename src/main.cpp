// qelset: compiles QELSET.DAT in the current folder into the table file KOQEL.SYS.
#include "control/start.h"
#include "platform/host_console.h"
#include "platform/host_files.h"

int main()
{
    qel::IGNORE_OUTPUT_SIGNALS();
    static qel::HostFiles files;
    static qel::HostConsole console;
    static qel::HostEnding ending;
    static qel::Job job(files, console, ending);
    qel::START_PROGRAM(job);
    return 0;
}
