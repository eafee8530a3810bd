// A Linux virtual console for a test to make a program's terminal: one that the kernel says no
// process has open, claimed by a lock on the device, so that tests run at the same moment (another
// build's, another checkout's) or a login on a console each leave the other alone.
#pragma once

#include <string>

namespace qel::test {

class FreeConsole {
public:
    FreeConsole();
    ~FreeConsole();
    FreeConsole(const FreeConsole&) = delete;
    FreeConsole& operator=(const FreeConsole&) = delete;

    // The console's device, as /dev/tty5; empty when none could be claimed.
    const std::string& path() const { return path_; }
    // Why none could be claimed, for the test to skip with.
    const std::string& why_none() const { return why_none_; }

private:
    void claim(int any_console);

    int claim_ = -1; // open for as long as the test uses the console: the kernel counts it in use
    std::string path_;
    std::string why_none_;
};

} // namespace qel::test
