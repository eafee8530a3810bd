// QELSET.COM: compiles QELSET.DAT in the current folder into the table file KOQEL.SYS on DOS.
#include "control/start.h"
#include "platform/dos/dos_system.h"

#include <new>

namespace {

// Zeroed storage for one of the program's parts, made in it by dos_main. Made as statics, their
// first values (zeros mostly, and a table pointer each) were carried in QELSET.COM: 1,150 bytes.
template <typename Part> struct Room {
    alignas(Part) unsigned char bytes[sizeof(Part)];
};

Room<qel::dos::DosFiles> files_room;
Room<qel::dos::DosConsole> console_room;
Room<qel::dos::DosEnding> ending_room;
Room<qel::dos::DosSystem> system_room;
Room<qel::Job> job_room;
Room<qel::Program> program_room;

} // namespace

// Entered from the start-up stub once the stack and the zeroed storage are set up. The parts are
// never destroyed, since the program never returns, and none lies on the stack: an ending by a
// break starts its routine on an empty stack.
extern "C" [[noreturn, gnu::used]] void dos_main()
{
    auto& files = *new (files_room.bytes) qel::dos::DosFiles;
    auto& console = *new (console_room.bytes) qel::dos::DosConsole;
    auto& ending = *new (ending_room.bytes) qel::dos::DosEnding;
    auto& system = *new (system_room.bytes) qel::dos::DosSystem(files);
    auto& job = *new (job_room.bytes) qel::Job(files, console);
    qel::START_PROGRAM(*new (program_room.bytes) qel::Program { job, system, ending });
}
