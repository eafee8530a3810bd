// The host's start-up and termination services on Windows.
#pragma once

#include "platform/system_services.h"

#include <cstddef>

namespace qel::windows {

// Breaks are console control events: Ctrl-C and Ctrl-Break, and the closing of the console, the
// end of the session and shutdown as terminations. Windows runs each handler on a thread of its
// own, so a handler stops the main thread before anything is given back.
//
// The keyboard's lock state belongs to the whole desktop, and changing it would mean sending key
// presses to every program on it: the keyboard calls do nothing and say nothing.
class WindowsSystem final : public SystemServices {
public:
    // The working storage comes from allocate; a test hands in one that refuses.
    using Allocate = void* (*)(std::size_t bytes);
    static void* virtual_alloc(std::size_t bytes);
    explicit WindowsSystem(Allocate allocate = virtual_alloc)
        : allocate_(allocate)
    {
    }

    int major_version() override;
    void print_refusal(std::string_view text) override;
    [[noreturn]] void end_without_code() override;

    LockBits lock_bits() const override;
    bool get_keyboard_status(std::uint8_t& status) override;
    bool set_keyboard_status(std::uint8_t status) override;

    int request_working_storage(std::size_t bytes) override;

    void hold_breaks() override;
    void take_over_vectors(const BreakHandlers& handlers) override;
    void give_back_vectors() override;

    void abandon_work() override;
    void stop_program() override;
    [[noreturn]] void end_by_signal(int signal) override;

private:
    Allocate allocate_;
};

// The exit code of a program that a console event ended, as Windows gives it without a handler.
constexpr unsigned ENDED_BY_CONSOLE_EVENT = 0xC000013A;

} // namespace qel::windows
