// What the kernel tells of a running process through /proc: the system call it waits in, the
// file behind a descriptor, its children.
#include "support/process_watch.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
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
    std::ifstream file(proc_path(pid, "task/" + std::to_string(pid) + "/children"));
    std::vector<pid_t> children;
    for (pid_t child = 0; file >> child;)
        children.push_back(child);
    return children;
}

} // namespace qel::test
