// Scratch folders and child programs for the Windows host's tests.
#include "windows/windows_support.h"

#include <thread>

namespace qel::windows::test {

fs::path built_program(const char* path)
{
    // The build's paths are Linux paths; Wine shows the Linux root as drive Z:.
    std::string name = path;
    if (!name.empty() && name.front() == '/')
        name = "Z:" + name;
    return fs::path(name).make_preferred();
}

void set_read_only(const fs::path& file, bool read_only)
{
    ::SetFileAttributesW(file.c_str(), read_only ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
}

namespace {

// A pipe whose write end the child inherits; gives the read end.
HANDLE make_pipe(HANDLE& child_end)
{
    SECURITY_ATTRIBUTES inherit { sizeof inherit, nullptr, TRUE };
    HANDLE read_end = nullptr;
    ::CreatePipe(&read_end, &child_end, &inherit, 0);
    ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    return read_end;
}

std::wstring quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

void read_to_end(HANDLE pipe, std::string& bytes)
{
    char block[4096];
    DWORD got = 0;
    while (::ReadFile(pipe, block, sizeof block, &got, nullptr) && got > 0)
        bytes.append(block, got);
}

} // namespace

Child::Child(const fs::path& program, const fs::path& folder, const std::vector<std::wstring>& arguments)
{
    HANDLE child_output = nullptr, child_errors = nullptr;
    output_ = make_pipe(child_output);
    errors_ = make_pipe(child_errors);
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = child_output;
    startup.hStdError = child_errors;
    std::wstring command = quoted(program.wstring());
    for (const std::wstring& argument : arguments)
        command += L" " + quoted(argument);
    if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(),
            &startup, &process_))
        process_ = {};
    ::CloseHandle(child_output);
    ::CloseHandle(child_errors);
}

Child::~Child()
{
    if (process_.hProcess) {
        ::TerminateProcess(process_.hProcess, 1);
        ::CloseHandle(process_.hProcess);
        ::CloseHandle(process_.hThread);
    }
    ::CloseHandle(output_);
    ::CloseHandle(errors_);
}

bool Child::wait_for_text(HANDLE pipe, std::string& so_far, std::string_view text)
{
    char byte = 0;
    DWORD got = 0;
    while (so_far.find(text) == std::string::npos) {
        if (!::ReadFile(pipe, &byte, 1, &got, nullptr) || got == 0)
            return false;
        so_far += byte;
    }
    return true;
}

bool Child::send_event(DWORD event)
{
    const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
    if (!routine || !process_.hProcess)
        return false;
    const HANDLE thread = ::CreateRemoteThread(process_.hProcess, nullptr, 0, routine,
        reinterpret_cast<void*>(static_cast<std::uintptr_t>(event)), 0, nullptr);
    if (!thread)
        return false;
    ::CloseHandle(thread);
    return true;
}

RunResult Child::finish()
{
    RunResult result;
    if (!process_.hProcess) {
        result.exit_code = ~DWORD { 0 };
        return result;
    }
    // Both pipes are read at once, so that neither fills while the program waits on the other.
    std::thread errors_reader([&] { read_to_end(errors_, errors_so_far_); });
    std::thread output_reader([&] {
        if (::WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0) {
            result.hung = true;
            ::TerminateProcess(process_.hProcess, 1);
        }
        result.output = output_so_far_;
        read_to_end(output_, result.output);
    });
    output_reader.join();
    errors_reader.join();
    ::GetExitCodeProcess(process_.hProcess, &result.exit_code);
    result.errors = errors_so_far_;
    return result;
}

void Child::end_now()
{
    if (process_.hProcess) {
        ::TerminateProcess(process_.hProcess, 1);
        ::WaitForSingleObject(process_.hProcess, 10000);
    }
}

RunResult run_program(const fs::path& program, const fs::path& folder, const std::vector<std::wstring>& arguments)
{
    Child child(program, folder, arguments);
    return child.finish();
}

} // namespace qel::windows::test
