// The host's console output and program ending.
#include "platform/windows/host_console.h"

#include <windows.h>

namespace qel::windows {

void WindowsConsole::write_bytes(int handle, const std::uint8_t* bytes, std::size_t count)
{
    constexpr DWORD STANDARD[] = { STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE };
    if (handle < 0 || handle > 2)
        return;
    const HANDLE target = ::GetStdHandle(STANDARD[handle]);
    DWORD written = 0;
    if (target != nullptr && target != INVALID_HANDLE_VALUE)
        ::WriteFile(target, bytes, static_cast<DWORD>(count), &written, nullptr);
}

void WindowsEnding::exit_program(int code) { end_process(static_cast<unsigned>(code)); }

void end_process(unsigned code)
{
    ::TerminateProcess(::GetCurrentProcess(), code);
    ::ExitProcess(code); // not reached: a process that ends itself does not come back
}

} // namespace qel::windows
