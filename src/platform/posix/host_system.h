// The host's start-up and termination services on Linux.
#pragma once

#include "platform/system_services.h"

namespace qel {

// The keyboard is the controlling terminal when it is a Linux virtual console that no other run
// has claimed; with any other terminal, none, no right to change it, or a console another run
// holds, the keyboard calls do nothing and say nothing.
// Everything the handlers reach is async-signal-safe.
class PosixSystem final : public SystemServices {
public:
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
    int keyboard_ = -1; // the console's descriptor, once it answered as one
};

} // namespace qel
