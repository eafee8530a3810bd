// An in-memory stand-in for start-up's host services, recording what was asked of it and letting
// a test deliver breaks, terminations and stops as the host's signals would.
#pragma once

#include "platform/memory/memory_files.h"
#include "platform/system_services.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qel {

class MemorySystem final : public SystemServices {
public:
    // The keyboard byte keeps its locks where a Linux console keeps them, beside default flags.
    static constexpr std::uint8_t SCROLL_LOCK = 0x01;
    static constexpr std::uint8_t NUM_LOCK = 0x02;
    static constexpr std::uint8_t CAPS_LOCK = 0x04;

    explicit MemorySystem(MemoryEnding& ending)
        : ending_(ending)
    {
    }

    int version = 5;
    bool has_keyboard = true;      // a console whose locks may be read
    bool keyboard_refuses = false; // ... but not changed
    std::uint8_t keyboard_status = 0;
    int storage_error = 0; // what the working storage request answers; 0 grants it

    std::vector<std::uint8_t> keyboard_writes;
    int unguarded_keyboard_writes = 0; // made while a break would have ended the program unhandled
    std::size_t storage_requested = 0;
    std::string printed; // the "$"-terminated texts, without their "$"
    bool ended_without_code = false;
    bool held = false;
    bool vectors_taken = false;
    int take_overs = 0;
    int give_backs = 0;
    int abandoned = 0;
    std::vector<std::uint8_t> keyboard_when_stopped;

    // The keyboard and the vectors at the moment the program ended by a signal.
    struct SignalEnd {
        int signal;
        std::uint8_t keyboard_status;
        bool vectors_taken;
    };
    std::vector<SignalEnd> signal_ends;

    // Each runs the program's handler, as the host does only while the vectors are taken.
    void deliver_ctrl_c();
    void deliver_ctrl_break();
    void deliver_termination(int signal);
    void deliver_stop_and_resume();

    int major_version() override { return version; }
    void print_refusal(std::string_view text) override;
    [[noreturn]] void end_without_code() override
    {
        ended_without_code = true;
        ending_.leave();
    }
    LockBits lock_bits() const override { return { CAPS_LOCK, NUM_LOCK }; }
    bool get_keyboard_status(std::uint8_t& status) override;
    bool set_keyboard_status(std::uint8_t status) override;
    int request_working_storage(std::size_t bytes) override;
    void hold_breaks() override { held = true; }
    void take_over_vectors(const BreakHandlers& handlers) override;
    void give_back_vectors() override;
    void abandon_work() override { ++abandoned; }
    void stop_program() override { keyboard_when_stopped.push_back(keyboard_status); }
    [[noreturn]] void end_by_signal(int signal) override;

private:
    MemoryEnding& ending_;
    BreakHandlers handlers_;
};

} // namespace qel
