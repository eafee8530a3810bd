/* The tests' helpers' run of a child program by function 4Bh. From DOS 2 on that call may leave
   no register as it was, the stack's included: they are kept in the code's segment and set again
   from there. */
    .code16

    .section .codedata.run_program, "awx", @progbits
exec_stack:   .long 0
exec_refused: .byte 0

/* int dos_run_program(const char* name, const void* parameters): the name in EAX, the parameter
   block in EDX; gives 1 when DOS refused, 0 once the program has run. DS and ES are the code's
   segment again after it. */
    .section .text.dos_run_program, "ax", @progbits
    .globl dos_run_program
dos_run_program:
    pushal
    movl %esp, %cs:exec_stack
    movw %dx, %bx
    movw %ax, %dx
    movw $0x4B00, %ax
    int $0x21
    movw %cs, %bx
    movw %bx, %ds
    movw %bx, %es
    cli
    movw %bx, %ss
    movl %cs:exec_stack, %esp
    sti
    setc %cs:exec_refused
    popal
    movzbl %cs:exec_refused, %eax
    retl

    .section .note.GNU-stack, "", @progbits
