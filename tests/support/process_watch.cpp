// What the kernel tells of a running process through /proc: the system call it waits in, the
// file behind a descriptor, its children.
#include "support/process_watch.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace qel::test {

namespace {

constexpr useconds_t LOOK_AGAIN_MICROSECONDS = 500;

std::string proc_path(pid_t pid, const std::string& entry) { return "/proc/" + std::to_string(pid) + "/" + entry; }

} // namespace

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        ::usleep(LOOK_AGAIN_MICROSECONDS);
    }
}

std::optional<WaitingCall> waiting_call(pid_t pid)
{
    // "running", "-1 sp pc" outside a system call, or the call's number and its six arguments in
    // hexadecimal; read only while the process is off the processor, so never half of a change.
    std::ifstream file(proc_path(pid, "syscall"));
    long number = -1;
    std::string argument;
    if (!(file >> number >> argument) || number < 0)
        return std::nullopt;
    return WaitingCall { number, std::stoul(argument, nullptr, 16) };
}

bool waits_reading(pid_t pid, const std::filesystem::path& file)
{
    const std::optional<WaitingCall> call = waiting_call(pid);
    if (!call || call->number != SYS_read)
        return false;
    struct stat read_from, wanted;
    const std::string descriptor = proc_path(pid, "fd/" + std::to_string(call->first_argument));
    return ::stat(descriptor.c_str(), &read_from) == 0 && ::stat(file.c_str(), &wanted) == 0
        && read_from.st_dev == wanted.st_dev && read_from.st_ino == wanted.st_ino;
}

std::vector<pid_t> children_of(pid_t pid)
{
    std::vector<pid_t> children;
    std::ifstream listed(proc_path(pid, "task/" + std::to_string(pid) + "/children"));
    if (listed) {
        for (pid_t child = 0; listed >> child;)
            children.push_back(child);
        return children;
    }
    // A kernel built without that list: every process's parent, after the name in parentheses
    // (which may hold blanks and parentheses itself) and the state.
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", failed)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream status(entry.path() / "stat");
        std::string line;
        std::getline(status, line);
        const std::size_t after_name = line.rfind(')');
        std::istringstream rest(after_name == std::string::npos ? "" : line.substr(after_name + 1));
        char state = 0;
        pid_t parent = 0;
        if (rest >> state >> parent && parent == pid)
            children.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return children;
}

} // namespace qel::test
