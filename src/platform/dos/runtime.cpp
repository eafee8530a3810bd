// The little run-time support that the compiled code calls on its own: the memory routines that
// the compiler and the standard headers emit calls to, and the few entries of the C++ runtime
// that the headers and virtual destructors name but that this program never reaches.
#include "platform/dos/dos_calls.h"

#include <cstddef>

extern "C" {

void* memcpy(void* target, const void* source, std::size_t count)
{
    void* const result = target;
    asm volatile("rep movsb" : "+D"(target), "+S"(source), "+c"(count) : : "memory");
    return result;
}

void* memmove(void* target, const void* source, std::size_t count)
{
    auto* to = static_cast<unsigned char*>(target);
    auto* from = static_cast<const unsigned char*>(source);
    if (to <= from || to >= from + count)
        return memcpy(target, source, count);
    // Overlapping with the target above: copy from the last byte down.
    to += count - 1;
    from += count - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
    return target;
}

void* memset(void* target, int value, std::size_t count)
{
    void* const result = target;
    asm volatile("rep stosb" : "+D"(target), "+c"(count) : "a"(value) : "memory");
    return result;
}

// The line finder of the DOS build: one string instruction scans the whole block.
void* memchr(const void* text, int value, std::size_t count)
{
    if (count == 0)
        return nullptr;
    bool found;
    asm volatile("repne scasb" : "+D"(text), "+c"(count), "=@ccz"(found) : "a"(value) : "memory");
    return found ? const_cast<unsigned char*>(static_cast<const unsigned char*>(text) - 1) : nullptr;
}

int memcmp(const void* left, const void* right, std::size_t count)
{
    const auto* a = static_cast<const unsigned char*>(left);
    const auto* b = static_cast<const unsigned char*>(right);
    for (; count != 0; --count, ++a, ++b) {
        if (*a != *b)
            return *a < *b ? -1 : 1;
    }
    return 0;
}

std::size_t strlen(const char* text)
{
    const char* end = text;
    while (*end)
        ++end;
    return static_cast<std::size_t>(end - text);
}

// The program never returns from its entry, so the destructors of its statics never run: they
// need not be recorded.
int atexit(void (*)()) { return 0; }

// Named by every class with a virtual function; called only by a fault.
void __cxa_pure_virtual() { qel::dos::dos_exit(255); }

} // extern "C"

// Error paths of header-only library code (substr, at) that the program's arguments never take.
namespace std {
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) { qel::dos::dos_exit(255); }
[[noreturn]] void __throw_out_of_range(const char*) { qel::dos::dos_exit(255); }
[[noreturn]] void __throw_length_error(const char*) { qel::dos::dos_exit(255); }
[[noreturn]] void __throw_logic_error(const char*) { qel::dos::dos_exit(255); }
} // namespace std

// A virtual destructor's deleting variant names these; nothing is ever allocated, so nothing is
// ever deleted.
void operator delete(void*) noexcept { qel::dos::dos_exit(255); }
void operator delete(void*, std::size_t) noexcept { qel::dos::dos_exit(255); }
