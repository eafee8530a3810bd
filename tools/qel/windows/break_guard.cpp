// Breaks while the companion replaces a file, on Windows: the handler runs on a thread of its
// own, stops the main thread, removes the staged file, and ends the tool as Windows ends a
// program by a console event.
#include "qel/break_guard.h"

#include "platform/windows/host_console.h"
#include "platform/windows/host_files.h"
#include "platform/windows/host_system.h"
#include "platform/windows/main_thread.h"

#include <windows.h>

namespace qel::tool {

namespace {

BOOL WINAPI on_console_event(DWORD)
{
    windows::stop_main_thread();
    windows::remove_staged_file();
    windows::end_process(windows::ENDED_BY_CONSOLE_EVENT);
}

} // namespace

BreakGuard::BreakGuard()
{
    windows::remember_main_thread();
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

BreakGuard::~BreakGuard() { ::SetConsoleCtrlHandler(on_console_event, FALSE); }

} // namespace qel::tool
