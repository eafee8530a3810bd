// Scratch folders and child programs for the Windows host's tests.
#include "windows/windows_support.h"

#include <thread>

#include <aclapi.h> // after windows.h, whose types it uses

namespace qel::windows::test {

// Starts programs in a chosen folder with their output on pipes, and prepares or inspects the
// files around them. A Child is created, resumed if it was held, perhaps waited on for some text,
// sent an event or killed, and then finished for its result. Waiting and finishing share the same
// text buffers, so bytes taken while waiting still appear in the result. The file helpers report
// failure by false, 0 or an empty path, and symbolic links are made and removed by Linux programs
// started through Wine.
fs::path built_program(const char* path)
{
    // The build's paths are Linux paths; Wine shows the Linux root as drive Z:.
    std::string name = path;
    // "/build/qel.exe" becomes "Z:\build\qel.exe"; a path without the leading slash only has its
    // separators changed.
    if (!name.empty() && name.front() == '/')
        name = "Z:" + name;
    return fs::path(name).make_preferred();
}

// This replaces the whole attribute set, not one bit: other settable attributes, such as hidden,
// are lost either way.
void set_read_only(const fs::path& file, bool read_only)
{
    ::SetFileAttributesW(file.c_str(), read_only ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
}

namespace {

// Runs a Linux program in the folder, through Wine's start of one, until the name is there or,
// with gone, not there; false after five seconds.
bool run_host_program(
    const fs::path& folder, const wchar_t* program, std::wstring command, const fs::path& name, bool gone)
{
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    // CreateProcessW may write into the command line, which is why command is taken by value and
    // passed as a mutable buffer.
    if (!::CreateProcessW(
            program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup, &process))
        return false;
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // Wine does not wait for a Linux program's end: its work is looked for instead.
    for (int tries = 0; tries < 500; ++tries, ::Sleep(10)) {
        // With gone false this waits for the name to exist, with gone true for it to vanish.
        // fs::exists follows links, so a link counts as there only while its target exists.
        if (fs::exists(folder / name) != gone)
            return true;
    }
    return false;
}

} // namespace

// The target is stored as the link's text and resolved from the link's own folder: "../REAL" in
// LINKS leads to its sibling REAL. The names go into the command unquoted, so they must hold no
// blanks.
HostSymlink::HostSymlink(const fs::path& folder, const std::string& target, const std::string& link)
    : folder_(folder)
    , link_(link)
{
    made = run_host_program(
        folder, L"Z:\\bin\\ln", L"ln -s " + fs::path(target).wstring() + L" " + link_.wstring(), link_, false);
}

// rm removes the link itself, not its target. Declare the link after its ScratchFolder, so that it
// goes first, while the folder is still there.
HostSymlink::~HostSymlink()
{
    if (made)
        run_host_program(folder_, L"Z:\\bin\\rm", L"rm -f " + link_.wstring(), link_, true);
}

bool let_everyone_add_to(const fs::path& folder)
{
    alignas(SID) unsigned char everyone[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof everyone;
    if (!::CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size))
        return false;
    EXPLICIT_ACCESSW access {};
    access.grfAccessPermissions = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;
    access.grfAccessMode = GRANT_ACCESS;
    // The entry holds for this folder alone; files and folders inside do not inherit it.
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    // With TRUSTEE_IS_SID this field carries a pointer to the SID, not a name, hence the cast.
    access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(everyone);
    PACL old_list = nullptr, new_list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring name = folder.wstring();
    // The new entry is merged into the old list, so rights already granted stay. old_list points
    // into descriptor, which must not be freed before the merge; the chain stops at the first call
    // that fails.
    bool done = ::GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                    &old_list, nullptr, &descriptor)
            == ERROR_SUCCESS
        && ::SetEntriesInAclW(1, &access, old_list, &new_list) == ERROR_SUCCESS
        && ::SetNamedSecurityInfoW(
               name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, new_list, nullptr)
            == ERROR_SUCCESS;
    ::LocalFree(new_list);
    ::LocalFree(descriptor);
    return done;
}

DWORD link_count(const fs::path& file)
{
    const HANDLE handle = ::CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION information {};
    const bool known = handle != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(handle, &information);
    ::CloseHandle(handle);
    // An existing file has at least one name, so 0 can only mean that the count could not be read.
    return known ? information.nNumberOfLinks : 0;
}

fs::path final_path(const fs::path& name)
{
    // Opening the name follows its links, so the handle's path is that of the target.
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened too.
    const HANDLE file
        = ::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    wchar_t path[4096];
    const DWORD units = ::GetFinalPathNameByHandleW(file, path, 4096, FILE_NAME_NORMALIZED);
    ::CloseHandle(file);
    // When the buffer is too small the call returns the size it needs, so 4096 or more means that
    // path was not filled.
    return units > 0 && units < 4096 ? fs::path(path) : fs::path();
}

namespace {

// A pipe whose write end the child inherits; gives the read end.
HANDLE make_pipe(HANDLE& child_end)
{
    // These attributes make both ends inheritable; the read end is then taken out again, as it
    // belongs to the parent alone.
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
    // The read fails once the last write end is closed, which ends the loop. A null pipe, as
    // close_output leaves it, reads nothing.
    while (pipe && ::ReadFile(pipe, block, sizeof block, &got, nullptr) && got > 0)
        bytes.append(block, got);
}

} // namespace

Child::Child(
    const fs::path& program, const fs::path& folder, const std::vector<std::wstring>& arguments, Start start)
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
    // A held program runs nothing until resume, so a group can be created first and then let go
    // together.
    const DWORD flags = start == Start::Held ? CREATE_SUSPENDED : 0;
    // A failed start leaves process_ zeroed, which the other methods test for. The parent's copies
    // of the write ends are closed either way, or its reads would never meet the end of the pipe.
    if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, flags, nullptr, folder.c_str(),
            &startup, &process_))
        process_ = {};
    ::CloseHandle(child_output);
    ::CloseHandle(child_errors);
}

// A test that leaves early through an ASSERT leaves no program running behind it.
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

// Reads one byte at a time, so nothing after the text is taken yet. Text already in so_far
// succeeds without a read; false means that the pipe ended first.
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
    // The event is raised by a thread started in the child at CtrlRoutine, with the event number
    // as its argument. The address is looked up in this process, so kernelbase.dll must sit at the
    // same place in both.
    const HANDLE thread = ::CreateRemoteThread(process_.hProcess, nullptr, 0, routine,
        reinterpret_cast<void*>(static_cast<std::uintptr_t>(event)), 0, nullptr);
    if (!thread)
        return false;
    ::CloseHandle(thread);
    // True says that the thread was started, not that the program has dealt with the event; finish
    // shows what came of it.
    return true;
}

void Child::resume()
{
    if (process_.hThread)
        ::ResumeThread(process_.hThread);
}

void Child::close_output()
{
    ::CloseHandle(output_);
    // Cleared so that finish and the destructor do not use the closed handle.
    output_ = nullptr;
}

RunResult Child::finish()
{
    RunResult result;
    if (!process_.hProcess) {
        // A program that never started gets 0xFFFFFFFF, so it cannot pass for one that ended with
        // code 0.
        result.exit_code = ~DWORD { 0 };
        return result;
    }
    // Both pipes are read at once, so that neither fills while the program waits on the other.
    std::thread errors_reader([&] { read_to_end(errors_, errors_so_far_); });
    std::thread output_reader([&] {
        // A program still running after ten seconds, such as a held one never resumed, is killed
        // and reported as hung.
        if (::WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0) {
            result.hung = true;
            ::TerminateProcess(process_.hProcess, 1);
        }
        // Begins with what wait_for_text already took from the pipe, so a banner waited for is
        // still in the result.
        result.output = output_so_far_;
        read_to_end(output_, result.output);
    });
    // Both threads write to locals and members by reference, so they must end before the result is
    // completed and returned.
    output_reader.join();
    errors_reader.join();
    ::GetExitCodeProcess(process_.hProcess, &result.exit_code);
    result.errors = errors_so_far_;
    return result;
}

// Termination only begins with the call. The wait lets the program's file handles close, so that
// the next run finds its files released.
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
