// Breaks and terminations while the tool replaces a file: the host's own handlers remove the
// staged file, so the old file stays whole, and the tool then ends by the signal.
#pragma once

namespace qel::tool {

// Takes over the break and termination signals for its lifetime, as the program does for its
// run; a signal ignored at start (nohup, a background job) stays ignored.
class BreakGuard {
public:
    BreakGuard();
    ~BreakGuard();
    BreakGuard(const BreakGuard&) = delete;
    BreakGuard& operator=(const BreakGuard&) = delete;
};

} // namespace qel::tool
