// The program's main thread, which a break handler, running on a thread of its own, stops before it
// gives anything back; and the guard over the file steps that must not be cut in two.
#pragma once

namespace qel::windows {

// Called on the main thread before any handler can run.
void remember_main_thread();

// Stops the main thread for good, once it is outside every guarded step; does nothing on the main
// thread itself. Takes no lock but the guard's and allocates nothing, so that a main thread
// stopped anywhere cannot hold up the end.
void stop_main_thread();

// Held over a step that a break must find either not begun or finished: the creation of a staged
// file together with its record as pending, and its move into place together with the clearing.
class WorkGuard {
public:
    WorkGuard();
    ~WorkGuard();
    WorkGuard(const WorkGuard&) = delete;
    WorkGuard& operator=(const WorkGuard&) = delete;
};

} // namespace qel::windows
