// A kernel call made in line, for the few calls that every run makes several times: the C
// library's wrappers and its syscall() each cost a call, a check of the result and an errno.
#pragma once

#if !defined(__x86_64__) && !defined(__aarch64__)
#error "the kernel's calling convention is written here for x86-64 and AArch64 only"
#endif

namespace qel::kernel {

// The kernel's answer: the result, or minus the error number.
[[gnu::always_inline]] inline long call(
    long number, long first, long second = 0, long third = 0, long fourth = 0, long fifth = 0)
{
#if defined(__x86_64__)
    long result = number;
    register long fourth_argument asm("r10") = fourth;
    register long fifth_argument asm("r8") = fifth;
    asm volatile("syscall"
                 : "+a"(result)
                 : "D"(first), "S"(second), "d"(third), "r"(fourth_argument), "r"(fifth_argument)
                 : "rcx", "r11", "memory");
    return result;
#else
    register long call_number asm("x8") = number;
    register long result asm("x0") = first;
    register long second_argument asm("x1") = second;
    register long third_argument asm("x2") = third;
    register long fourth_argument asm("x3") = fourth;
    register long fifth_argument asm("x4") = fifth;
    asm volatile(
        "svc 0"
        : "+r"(result)
        : "r"(call_number), "r"(second_argument), "r"(third_argument), "r"(fourth_argument), "r"(fifth_argument)
        : "memory");
    return result;
#endif
}

} // namespace qel::kernel
