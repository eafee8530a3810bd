// windows_probe: qelset wired to the Windows host, with one thing changed that a test cannot
// bring about from outside; run by the break and refusal tests.
//   windows_probe refuse-storage     VirtualAlloc stands refused
//   windows_probe pause-at-open      stops for a break once QELSET.DAT is open
//   windows_probe pause-at-write     stops for a break once the new table is written, not yet moved
//   windows_probe busy-at-open       once QELSET.DAT is open, writes a dot every millisecond, and
//                                    when a break ends it, writes "|" and waits 300 ms to end:
//                                    a dot after the "|" is work the main thread did after the
//                                    break had begun to give things back
//   windows_probe hold FILE          keeps FILE open, sharing nothing, until ended
//   windows_probe tool-break         as qel build does, replaces KOQEL.SYS under the companion's
//                                    break guard, and stops for a break once the bytes are written
// The pauses say "paused" on standard error, which the program itself never writes to.
#include "control/start.h"
#include "platform/windows/host_console.h"
#include "platform/windows/host_files.h"
#include "platform/windows/host_system.h"
#include "qel/break_guard.h"
#include "support/forwarding_files.h"

#include <cstring>
#include <string_view>
#include <windows.h>

namespace {

using namespace qel;

// The host's files, stopping for good after one operation has been carried out.
class PausingFiles final : public test::ForwardingFiles {
public:
    enum class Pause { None, AfterOpen, AfterWrite, BusyAfterOpen };
    explicit PausingFiles(Pause pause)
        : ForwardingFiles(host_files_)
        , pause_(pause)
    {
    }

    int OPEN_FILE(std::string_view name, int access_mode) override
    {
        const int handle = inner_.OPEN_FILE(name, access_mode);
        if (pause_ == Pause::BusyAfterOpen)
            busy();
        return pause_if(Pause::AfterOpen, handle);
    }
    int WRITE_FILE(int handle, const std::uint8_t* buffer, int count) override
    {
        return pause_if(Pause::AfterWrite, inner_.WRITE_FILE(handle, buffer, count));
    }

private:
    int pause_if(Pause pause, int result)
    {
        if (pause == pause_) {
            DWORD written = 0;
            ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), "paused\n", 7, &written, nullptr);
            for (;;)
                ::Sleep(INFINITE);
        }
        return result;
    }

    [[noreturn]] static void busy()
    {
        for (DWORD written = 0;; ::Sleep(1))
            ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), ".", 1, &written, nullptr);
    }

    static inline windows::WindowsFiles host_files_;
    Pause pause_;
};

// Ends as the host does, after a mark and a wait in which a main thread left running would show.
class SlowEnding final : public ProgramEnding {
public:
    [[noreturn]] void exit_program(int code) override
    {
        DWORD written = 0;
        ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), "|", 1, &written, nullptr);
        ::Sleep(300);
        ending_.exit_program(code);
    }

private:
    windows::WindowsEnding ending_;
};

void* refuse(std::size_t) { return nullptr; }

int hold(const char* name)
{
    const HANDLE file
        = ::CreateFileA(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 2;
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), "held\n", 5, &written, nullptr);
    for (;;)
        ::Sleep(INFINITE);
}

int replace_under_the_tool_guard()
{
    const tool::BreakGuard breaks;
    PausingFiles files(PausingFiles::Pause::AfterWrite);
    const int handle = files.CREATE_FILE("KOQEL.SYS", 0);
    const std::uint8_t table[195] {};
    files.WRITE_FILE(handle, table, sizeof table);
    return files.CLOSE_FILE(handle) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "hold" && argc > 2)
        return hold(argv[2]);
    if (mode == "tool-break")
        return replace_under_the_tool_guard();
    const auto pause = mode == "pause-at-open" ? PausingFiles::Pause::AfterOpen
        : mode == "pause-at-write"             ? PausingFiles::Pause::AfterWrite
        : mode == "busy-at-open"               ? PausingFiles::Pause::BusyAfterOpen
                                               : PausingFiles::Pause::None;
    static PausingFiles files(pause);
    static windows::WindowsConsole console;
    static windows::WindowsEnding host_ending;
    static SlowEnding slow_ending;
    ProgramEnding& ending
        = pause == PausingFiles::Pause::BusyAfterOpen ? static_cast<ProgramEnding&>(slow_ending) : host_ending;
    static windows::WindowsSystem system(
        mode == "refuse-storage" ? refuse : windows::WindowsSystem::virtual_alloc);
    static Job job(files, console);
    static Program program { job, system, ending };
    START_PROGRAM(program);
}
