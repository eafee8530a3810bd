// qelset on Windows: compiles QELSET.DAT in the current folder into the table file KOQEL.SYS.
#include "control/start.h"
#include "platform/windows/host_console.h"
#include "platform/windows/host_files.h"
#include "platform/windows/host_system.h"

int main()
{
    static qel::windows::WindowsFiles files;
    static qel::windows::WindowsConsole console;
    static qel::windows::WindowsEnding ending;
    static qel::windows::WindowsSystem system;
    static qel::Job job(files, console);
    static qel::Program program { job, system, ending };
    qel::START_PROGRAM(program);
}
