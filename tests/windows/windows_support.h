// What the Windows host's tests add to the shared support: the read-only attribute, and running a
// program with its outputs captured, to which a console event can be sent.
#pragma once

#include "support/expected_output.h"
#include "support/scratch.h"
#include "support/settings_files.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>
#include <windows.h>

namespace qel::windows::test {

namespace fs = std::filesystem;

// A program built beside the tests, as Windows names it.
fs::path built_program(const char* path);

using qel::test::console_bytes;
using qel::test::entries;
using qel::test::read_bytes;
using qel::test::ScratchFolder;
using qel::test::write_bytes;

void set_read_only(const fs::path& file, bool read_only);

// A symbolic link in the folder made as the Linux side makes one, through Wine's start of a
// Linux program, for Wine 8 makes none of its own; removed the same way before its target is, as
// Wine can neither see nor remove a link that leads nowhere.
class HostSymlink {
public:
    HostSymlink(const fs::path& folder, const std::string& target, const std::string& link);
    ~HostSymlink();
    HostSymlink(const HostSymlink&) = delete;
    HostSymlink& operator=(const HostSymlink&) = delete;

    bool made = false; // the link was there within five seconds

private:
    fs::path folder_;
    fs::path link_;
};

// Lets everyone add files and folders to the folder, as a shared drop folder does.
bool let_everyone_add_to(const fs::path& folder);

// The number of names a file has.
DWORD link_count(const fs::path& file);

// The path of the file a name leads to, through every link.
fs::path final_path(const fs::path& name);

struct RunResult {
    DWORD exit_code = 0;
    std::string output; // standard output, to its end
    std::string errors; // standard error, to its end
    bool hung = false;  // ended by the test after ten seconds
};

enum class Start { Now, Held };

// A program started in a folder, its standard output and error each going to a pipe. A program
// held is made but waits for resume(), so that many can be let go at the same moment.
class Child {
public:
    Child(const fs::path& program, const fs::path& folder, const std::vector<std::wstring>& arguments = {},
        Start start = Start::Now);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Reads standard error, or output, until the text has come; false when the program ended first.
    bool wait_for_error_text(std::string_view text) { return wait_for_text(errors_, errors_so_far_, text); }
    bool wait_for_output_text(std::string_view text) { return wait_for_text(output_, output_so_far_, text); }
    // Sends a console control event as Windows does: by a new thread in the program that runs
    // the system's control routine, and through it the program's handlers.
    bool send_event(DWORD event);
    void resume();
    // Closes the reading end of standard output, as a reader that quits early does.
    void close_output();
    // Waits for the end (ten seconds at most) and reads what is left of both outputs.
    RunResult finish();
    // Ends the program now, as a task manager would.
    void end_now();

private:
    PROCESS_INFORMATION process_ {};
    HANDLE output_ = nullptr;
    HANDLE errors_ = nullptr;
    std::string errors_so_far_;
    std::string output_so_far_;

    static bool wait_for_text(HANDLE pipe, std::string& so_far, std::string_view text);
};

RunResult run_program(
    const fs::path& program, const fs::path& folder, const std::vector<std::wstring>& arguments = {});

} // namespace qel::windows::test
