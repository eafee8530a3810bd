// The in-memory start-up host used by tests.
#include "platform/memory/memory_system.h"

namespace qel {

// Plays the host for start-up: some fields, set by the test, decide the answers, and others record
// what the program asked. The deliver calls run the handlers that take_over_vectors stored, and do
// nothing before it or after give_back_vectors.
void MemorySystem::deliver_ctrl_c()
{
    if (vectors_taken)
        handlers_.ctrl_c();
}

void MemorySystem::deliver_ctrl_break()
{
    if (vectors_taken)
        handlers_.ctrl_break();
}

void MemorySystem::deliver_termination(int signal)
{
    if (vectors_taken)
        handlers_.termination(signal);
}

void MemorySystem::deliver_stop_and_resume()
{
    if (!vectors_taken)
        return;
    handlers_.stop();
    handlers_.resume();
}

void MemorySystem::print_refusal(std::string_view text) { printed.append(text); }

bool MemorySystem::get_keyboard_status(std::uint8_t& status)
{
    if (!has_keyboard)
        return false;
    status = keyboard_status;
    return true;
}

bool MemorySystem::set_keyboard_status(std::uint8_t status)
{
    if (!has_keyboard || keyboard_refuses)
        return false;
    keyboard_status = status;
    keyboard_writes.push_back(status);
    // Either a hold or taken vectors guards a write; only one made with neither is counted.
    if (!held && !vectors_taken)
        ++unguarded_keyboard_writes;
    return true;
}

int MemorySystem::request_working_storage(std::size_t bytes)
{
    storage_requested = bytes;
    return storage_error;
}

void MemorySystem::take_over_vectors(const BreakHandlers& handlers)
{
    handlers_ = handlers;
    vectors_taken = true;
    // The handlers take over from the hold here.
    held = false;
    ++take_overs;
}

void MemorySystem::give_back_vectors()
{
    vectors_taken = false;
    held = true; // as on the host: from here to the end no break is taken
    ++give_backs;
}

void MemorySystem::end_by_signal(int signal)
{
    // Recorded first, as leave jumps back to the test and never returns.
    signal_ends.push_back({ signal, keyboard_status, vectors_taken });
    ending_.leave();
}

} // namespace qel
