// Start-up and termination on Windows: console control events as the interrupt vectors, the
// working storage from VirtualAlloc, and the keyboard left alone.
#include "platform/windows/host_system.h"

#include "platform/windows/host_console.h"
#include "platform/windows/host_files.h"
#include "platform/windows/main_thread.h"

#include <atomic>
#include <windows.h>

namespace qel::windows {

namespace {

BreakHandlers handlers;
HANDLE vectors_taken = nullptr;         // an event, set once the handlers may run
std::atomic<int> held_breaks { 0 };     // handlers waiting for it
std::atomic<DWORD> ending_thread { 0 }; // the thread that ends the program, once one does

// True for the one thread that ends the program, the first to ask.
bool claim_ending()
{
    DWORD none = 0;
    const DWORD self = ::GetCurrentThreadId();
    return ending_thread.compare_exchange_strong(none, self) || none == self;
}

// Another thread is ending the program and stops or ends this one.
[[noreturn]] void wait_to_be_ended()
{
    for (;;)
        ::Sleep(INFINITE);
}

// Entered on a new thread for every event, while the main thread runs on.
BOOL WINAPI on_console_event(DWORD event)
{
    ++held_breaks;
    const bool taken = ::WaitForSingleObject(vectors_taken, INFINITE) == WAIT_OBJECT_0;
    --held_breaks;
    if (!taken)
        return FALSE; // no way to wait: Windows' own handler ends the program
    if (!claim_ending())
        return TRUE; // the program is ending already; this event is held to the end
    if (event == CTRL_C_EVENT)
        handlers.ctrl_c();
    else if (event == CTRL_BREAK_EVENT)
        handlers.ctrl_break();
    else
        handlers.termination(static_cast<int>(event));
    return TRUE; // not reached: each handler ends the program
}

} // namespace

void* WindowsSystem::virtual_alloc(std::size_t bytes)
{
    // Kept for the whole run and given back by the end of the process.
    return ::VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

int WindowsSystem::major_version() { return 2; } // every Windows this builds for has what the program needs

void WindowsSystem::print_refusal(std::string_view text)
{
    WindowsConsole().write_bytes(1, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void WindowsSystem::end_without_code() { end_process(0); }

LockBits WindowsSystem::lock_bits() const { return { CAPSLOCK_ON, NUMLOCK_ON }; }

bool WindowsSystem::get_keyboard_status(std::uint8_t&) { return false; }

bool WindowsSystem::set_keyboard_status(std::uint8_t) { return false; }

int WindowsSystem::request_working_storage(std::size_t bytes) { return allocate_(bytes) ? 0 : NOT_ENOUGH_MEMORY; }

void WindowsSystem::hold_breaks()
{
    remember_main_thread();
    vectors_taken = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

void WindowsSystem::take_over_vectors(const BreakHandlers& own)
{
    handlers = own;
    ::SetEvent(vectors_taken);
    // A break held until now ends the program before anything more of it runs, as it would have
    // had it come just after this.
    if (held_breaks.load() > 0)
        wait_to_be_ended();
}

void WindowsSystem::give_back_vectors()
{
    // The handler stays in place and holds every later event: the program is ending, and without
    // it Windows' own handler could end it first with another code. Whoever ends it first does.
    if (!claim_ending())
        wait_to_be_ended();
}

void WindowsSystem::abandon_work()
{
    stop_main_thread();
    remove_staged_file();
}

void WindowsSystem::stop_program() { } // Windows has no stop event

void WindowsSystem::end_by_signal(int) { end_process(ENDED_BY_CONSOLE_EVENT); }

} // namespace qel::windows
