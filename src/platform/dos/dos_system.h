// The DOS host's start-up and termination: version, keyboard byte, memory blocks, vectors.
#pragma once

#include "platform/console.h"
#include "platform/dos/dos_files.h"
#include "platform/ending.h"
#include "platform/system_services.h"

namespace qel::dos {

class DosSystem final : public SystemServices {
public:
    explicit DosSystem(DosFiles& files)
        : files_(files)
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
    void stop_program() override { }
    // Only a critical error answered with Abort ends the program this way: DOS does the ending.
    [[noreturn]] void end_by_signal(int signal) override;

private:
    DosFiles& files_;
};

// Console output on a DOS handle, one function 40h call a write.
class DosConsole final : public ConsoleDevice {
public:
    void write_bytes(int handle, const std::uint8_t* bytes, std::size_t count) override;
};

// Function 4Ch, from the stack DOS started the program on.
class DosEnding final : public ProgramEnding {
public:
    [[noreturn]] void exit_program(int code) override;
};

} // namespace qel::dos
