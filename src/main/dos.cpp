// QELSET.COM: compiles QELSET.DAT in the current folder into the table file KOQEL.SYS on DOS.
#include "control/start.h"
#include "platform/dos/dos_system.h"

// Entered from the start-up stub once the stack and the zeroed storage are set up.
extern "C" [[noreturn, gnu::used]] void dos_main()
{
    static qel::dos::DosFiles files;
    static qel::dos::DosConsole console;
    static qel::dos::DosEnding ending;
    static qel::dos::DosSystem system(files);
    static qel::Job job(files, console);
    static qel::Program program { job, system, ending };
    qel::START_PROGRAM(program);
}
