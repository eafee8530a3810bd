// The seam through which start-up and termination reach the host: the version check, the
// keyboard's lock state, the working storage, the break and termination signals and the one
// start-up print that does not go through the console routines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qel {

// Where the platform's keyboard status byte keeps the two locks the run changes. The rest of the
// byte is the platform's own and is written back as it was found.
struct LockBits {
    std::uint8_t caps_lock;
    std::uint8_t num_lock;
};

// The lists, the table and the buffers of one run, asked for before anything can fail later; a
// host that lays out its memory itself checks its layout against it.
constexpr std::size_t WORKING_STORAGE_SIZE = 133392;

// The error code a refused memory request gives, and the program's exit code then.
constexpr int NOT_ENOUGH_MEMORY = 8;

// What runs when a break or a termination reaches the program. Each is entered from a signal, at
// any moment, and may only do what is safe there.
struct BreakHandlers {
    void (*ctrl_break)() = nullptr;
    void (*ctrl_c)() = nullptr;
    void (*termination)(int signal) = nullptr;
    void (*stop)() = nullptr;
    void (*resume)() = nullptr;
};

class SystemServices {
public:
    virtual ~SystemServices() = default;

    virtual int major_version() = 0;
    // Writes a start-up refusal, the text as given, to the standard output in one go, without the
    // console routines.
    virtual void print_refusal(std::string_view text) = 0;
    // Ends the program the way that knows no exit code.
    [[noreturn]] virtual void end_without_code() = 0;

    virtual LockBits lock_bits() const = 0;
    // False, and nothing done, where there is no keyboard whose locks the program may change.
    virtual bool get_keyboard_status(std::uint8_t& status) = 0;
    virtual bool set_keyboard_status(std::uint8_t status) = 0;

    // Gives 0, or the error code of the refusal.
    virtual int request_working_storage(std::size_t bytes) = 0;

    // Keeps breaks and terminations waiting until the vectors are taken over, so that none ends
    // the program between a change of the keyboard and the handlers that give it back.
    virtual void hold_breaks() = 0;
    virtual void take_over_vectors(const BreakHandlers& handlers) = 0;
    // Called on the way out only. Puts back what take_over_vectors found wherever it would
    // outlive the program (a process's signal dispositions do not); breaks stay held from here to
    // the end.
    virtual void give_back_vectors() = 0;

    // The rest is called from the handlers.
    // Drops what an unfinished run leaves behind: the table file staged and not yet in place.
    virtual void abandon_work() = 0;
    // Stops the program as the stop signal would have; returns once it is continued.
    virtual void stop_program() = 0;
    // Ends the program by the signal, as if it had never been caught.
    [[noreturn]] virtual void end_by_signal(int signal) = 0;
};

} // namespace qel
