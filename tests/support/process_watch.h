// Waiting for what a running program does, not for a time: a test that needs the program inside
// a read or a flush looks at what the kernel says the program is doing until it is there, so that
// a loaded machine makes the test slower and never wrong.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace qel::test {

// Looks at the condition until it holds or the limit has passed; whether it held.
bool wait_until(
    const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::milliseconds(10000));

// The system call a process waits in, or is stopped at the entry of under a tracer, with its first
// argument; nothing while it runs, waits outside a system call, or has ended.
struct WaitingCall {
    long number;
    unsigned long first_argument;
};
std::optional<WaitingCall> waiting_call(pid_t pid);

// Whether the process waits in a read of the file at path: all there was in a pipe is taken and
// the program wants more.
bool waits_reading(pid_t pid, const std::filesystem::path& file);

// The processes whose parent is pid, as the kernel lists them.
std::vector<pid_t> children_of(pid_t pid);

} // namespace qel::test
