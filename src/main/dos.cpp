// QELSET.COM: compiles QELSET.DAT in the current folder into the table file KOQEL.SYS on DOS.
#include "control/start.h"
#include "platform/dos/dos_system.h"

namespace {

// Made by the start-up stub before dos_main; never destroyed, since the program never returns.
qel::dos::DosFiles files;
qel::dos::DosConsole console;
qel::dos::DosEnding ending;
qel::dos::DosSystem system(files);
qel::Job job(files, console);
qel::Program program { job, system, ending };

} // namespace

// Entered from the start-up stub once the stack and the zeroed storage are set up.
extern "C" [[noreturn, gnu::used]] void dos_main() { qel::START_PROGRAM(program); }
