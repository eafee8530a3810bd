// A kernel call made in line, for the calls that every run makes: the C library's wrappers and
// its syscall() each cost a call, a check of the result and an errno.
#pragma once

#include <type_traits>

#if !defined(__x86_64__) && !defined(__aarch64__)
#error "the kernel's calling convention is written here for x86-64 and AArch64 only"
#endif

namespace qel::kernel {

#if defined(__clang_analyzer__)
// Declared only, for the static analyzer, which does not see the kernel fill what a call points
// to: handed each pointer, it takes the bytes there as written.
void written_by_the_kernel(void* bytes);
#endif

// A pointer or a number as the kernel takes it.
template <typename Argument> [[gnu::always_inline]] inline long as_argument(Argument argument)
{
    if constexpr (std::is_pointer_v<Argument>) {
#if defined(__clang_analyzer__)
        written_by_the_kernel(const_cast<void*>(static_cast<const void*>(argument)));
#endif
        return reinterpret_cast<long>(argument);
    } else {
        return static_cast<long>(argument);
    }
}

// The kernel's answer: the result, or minus the error number. Only the registers of the
// arguments given are loaded: with the rest zeroed, the example's run took 120 user instructions
// more.
template <typename First, typename... Arguments>
[[gnu::always_inline]] inline long call(long number, First given_first, Arguments... more)
{
    static_assert(sizeof...(more) <= 4, "five arguments at most");
    const long first = as_argument(given_first);
    const long rest[] = { as_argument(more)..., 0 };
#if defined(__x86_64__)
    long result = number;
    if constexpr (sizeof...(more) == 0) {
        asm volatile("syscall" : "+a"(result) : "D"(first) : "rcx", "r11", "memory");
    } else if constexpr (sizeof...(more) == 1) {
        asm volatile("syscall" : "+a"(result) : "D"(first), "S"(rest[0]) : "rcx", "r11", "memory");
    } else if constexpr (sizeof...(more) == 2) {
        asm volatile("syscall" : "+a"(result) : "D"(first), "S"(rest[0]), "d"(rest[1]) : "rcx", "r11", "memory");
    } else if constexpr (sizeof...(more) == 3) {
        register long fourth asm("r10") = rest[2];
        asm volatile("syscall"
                     : "+a"(result)
                     : "D"(first), "S"(rest[0]), "d"(rest[1]), "r"(fourth)
                     : "rcx", "r11", "memory");
    } else {
        register long fourth asm("r10") = rest[2];
        register long fifth asm("r8") = rest[3];
        asm volatile("syscall"
                     : "+a"(result)
                     : "D"(first), "S"(rest[0]), "d"(rest[1]), "r"(fourth), "r"(fifth)
                     : "rcx", "r11", "memory");
    }
    return result;
#else
    register long call_number asm("x8") = number;
    register long result asm("x0") = first;
    if constexpr (sizeof...(more) == 0) {
        asm volatile("svc 0" : "+r"(result) : "r"(call_number) : "memory");
    } else if constexpr (sizeof...(more) == 1) {
        register long second asm("x1") = rest[0];
        asm volatile("svc 0" : "+r"(result) : "r"(call_number), "r"(second) : "memory");
    } else if constexpr (sizeof...(more) == 2) {
        register long second asm("x1") = rest[0];
        register long third asm("x2") = rest[1];
        asm volatile("svc 0" : "+r"(result) : "r"(call_number), "r"(second), "r"(third) : "memory");
    } else if constexpr (sizeof...(more) == 3) {
        register long second asm("x1") = rest[0];
        register long third asm("x2") = rest[1];
        register long fourth asm("x3") = rest[2];
        asm volatile("svc 0" : "+r"(result) : "r"(call_number), "r"(second), "r"(third), "r"(fourth) : "memory");
    } else {
        register long second asm("x1") = rest[0];
        register long third asm("x2") = rest[1];
        register long fourth asm("x3") = rest[2];
        register long fifth asm("x4") = rest[3];
        asm volatile("svc 0"
                     : "+r"(result)
                     : "r"(call_number), "r"(second), "r"(third), "r"(fourth), "r"(fifth)
                     : "memory");
    }
    return result;
#endif
}

} // namespace qel::kernel
