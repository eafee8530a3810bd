/* The program's own handlers for the five vectors it takes over (00h, 1Bh, 1Ch, 23h, 24h, taken
   and given back in that order), and the state they share with the C++ host. An entry finds DS
   anything; the data's segment is reached through CS. */
    .code16

    .section .data.interrupt_state, "aw", @progbits
    .globl break_routine, ctrl_c_routine, abort_routine
    .globl break_pending, breaks_held, in_critical_error, in_dos_flag
break_routine:     .long 0
ctrl_c_routine:    .long 0
abort_routine:     .long 0
in_dos_flag:       .word 0, 0
/* DOS's critical-error flag: the byte before the "in DOS" count from DOS 3 on; under DOS 2 the
   count itself stands in for it. */
critical_flag:     .word 0
break_pending:     .byte 0
breaks_held:       .byte 0
in_critical_error: .byte 0

    .section .codedata.interrupt_vectors, "awx", @progbits
/* The vectors in table order, each with its previous handler (offset, segment) as found at the
   take-over; kept in the code segment so that an entry can chain without touching a register. */
numbers:  .byte 0x00, 0x1B, 0x1C, 0x23, 0x24
entries:  .word divide_entry, break_entry, tick_entry, ctrl_c_entry, critical_entry
previous:
previous_00: .word 0, 0
previous_1b: .word 0, 0
previous_1c: .word 0, 0
previous_23: .word 0, 0
previous_24: .word 0, 0
/* DOS's stack while the Abort of a critical error gives back the state on the program's stack. */
critical_stack: .word 0, 0
/* DOS's major version: from 3 on, a critical error says which answers the call allows. */
dos_major: .byte 0

/* void dos_take_over_vectors(): for each vector, 35h gets the previous handler, 25h sets ours. */
    .globl dos_take_over_vectors
dos_take_over_vectors:
    pushal
    pushw %es
    movb $0x30, %ah
    int $0x21
    movb %al, %cs:dos_major
    movb $0x34, %ah
    int $0x21
    movw %bx, in_dos_flag
    movw %es, in_dos_flag + 2
    cmpb $3, %cs:dos_major
    jb 2f
    decw %bx
2:  movw %bx, critical_flag
    xorw %si, %si
1:  movb %cs:numbers(%si), %al
    movb $0x35, %ah
    int $0x21
    movw %si, %di
    shlw $2, %di
    movw %bx, %cs:previous(%di)
    movw %es, %cs:previous + 2(%di)
    movw %si, %di
    shlw $1, %di
    movw %cs:entries(%di), %dx
    movb %cs:numbers(%si), %al
    movb $0x25, %ah
    pushw %ds
    pushw %cs
    popw %ds
    int $0x21
    popw %ds
    incw %si
    cmpw $5, %si
    jb 1b
    popw %es
    popal
    retl

/* void dos_give_back_vectors(): 25h with each recorded previous handler, in table order. */
    .globl dos_give_back_vectors
dos_give_back_vectors:
    pushal
    xorw %si, %si
1:  movw %si, %di
    shlw $2, %di
    movb %cs:numbers(%si), %al
    movb $0x25, %ah
    pushw %ds
    movw %cs:previous(%di), %dx
    movw %cs:previous + 2(%di), %ds
    int $0x21
    popw %ds
    incw %si
    cmpw $5, %si
    jb 1b
    popal
    retl

/* void dos_write_back_vectors(): the same, written straight into the vector table. */
    .globl dos_write_back_vectors
dos_write_back_vectors:
    pushal
    pushw %es
    xorw %ax, %ax
    movw %ax, %es
    xorw %si, %si
    cli
1:  movw %si, %di
    shlw $2, %di
    movzbw %cs:numbers(%si), %bx
    shlw $2, %bx
    movl %cs:previous(%di), %eax
    movl %eax, %es:(%bx)
    incw %si
    cmpw $5, %si
    jb 1b
    sti
    popw %es
    popal
    retl

/* void dos_abandon_run(Routine routine), the routine in EAX: nothing of the work in progress is
   finished or resumed. */
    .globl dos_abandon_run
dos_abandon_run:
    movl %eax, %ebx
abandon:
    cli
    movw %cs:data_segment, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %ss
    movl $__stack_top, %esp
    sti
    cld
    calll *%ebx
    /* A routine that returns has nothing left to do: end as the break would. */
    xorl %eax, %eax
    calll dos_exit

/* Divide error: no step of the program divides, so it is something else's, a resident program's
   or a handler's. Returning alone would restart the divide for ever (a 286 and later return to
   the faulting instruction), so the state is given back as for a critical error's Abort, with
   no DOS call, since the fault may have come from inside DOS; the divide then runs again and
   goes to the handler the program found, DOS's, which ends the program as it would have without
   it. */
divide_entry:
    pushw %ds
    movw %cs:data_segment, %ds
    movb $1, in_critical_error
    popw %ds
    jmp give_back_state

/* Timer tick: passed on to the previous handler, nothing else. */
tick_entry:
    ljmpw *%cs:previous_1c

/* Ctrl-Break, from inside the keyboard interrupt. While DOS is busy (its "in DOS" count is not
   zero), while it puts a critical error to the user (its critical-error flag is set, and the
   count is 0 then) or while breaks are held, the break waits: DOS must finish its call before
   the ending makes calls of its own. Otherwise the keyboard interrupt is finished here, since it
   is never returned to, and the run is abandoned. */
break_entry:
    pushw %ds
    pushw %es
    pushw %bx
    movw %cs:data_segment, %ds
    cmpb $0, breaks_held
    jne 1f
    cmpb $0, in_critical_error
    jne 1f
    lesw in_dos_flag, %bx
    cmpb $0, %es:(%bx)
    jne 1f
    movw critical_flag, %bx
    cmpb $0, %es:(%bx)
    jne 1f
    inb $0x61, %al
    orb $0x80, %al
    outb %al, $0x61
    andb $0x7F, %al
    outb %al, $0x61
    movb $0xAE, %al
    outb %al, $0x64
    movb $0x20, %al
    outb %al, $0x20
    movl break_routine, %ebx
    jmp abandon
1:  movb $1, break_pending
    popw %bx
    popw %es
    popw %ds
    iretw

/* Ctrl-C, found by DOS at a point where a handler may call DOS. Held breaks make DOS go on with
   its call (a return by IRET). */
ctrl_c_entry:
    pushw %ds
    movw %cs:data_segment, %ds
    cmpb $0, breaks_held
    jne 1f
    movl ctrl_c_routine, %ebx
    jmp abandon
1:  movb $1, break_pending
    popw %ds
    iretw

/* Critical error: the previous handler decides, with the registers DOS passed, and its answer
   goes back to DOS as it is. DOS carries out an answer that the call does not allow (bits 5, 4
   and 3 of AH: Ignore, Retry, Fail) as the next harder one: Ignore or Retry as Fail, Fail as
   Abort. On an Abort so reached DOS ends the program, so the state is given back first, on the
   program's own stack. */
critical_entry:
    pushw %ds
    movw %cs:data_segment, %ds
    movb $1, in_critical_error
    popw %ds
    pushw %ax
    pushfw
    lcallw *%cs:previous_24
    pushw %bp
    movw %sp, %bp
    movb 3(%bp), %ah            /* the answers allowed, as DOS passed them */
    popw %bp
    addw $2, %sp
    pushw %bx
    movb %al, %bl               /* the answer as DOS will carry it out */
    cmpb $3, %cs:dos_major
    jb 4f                       /* DOS 2 says nothing of what is allowed: every answer stands */
    testb $0x20, %ah
    jnz 2f
    cmpb $0, %bl
    jne 2f
    movb $3, %bl
2:  testb $0x10, %ah
    jnz 3f
    cmpb $1, %bl
    jne 3f
    movb $3, %bl
3:  testb $0x08, %ah
    jnz 4f
    cmpb $3, %bl
    jne 4f
    movb $2, %bl
4:  cmpb $2, %bl
    popw %bx
    jne 1f
give_back_state:
    pushal
    pushw %ds
    pushw %es
    movw %sp, %cs:critical_stack
    movw %ss, %cs:critical_stack + 2
    movw %cs:data_segment, %ax
    movw %ax, %ds
    movw %ax, %es
    cli
    movw %ax, %ss
    movl $__stack_top, %esp
    sti
    cld
    calll *abort_routine
    .globl dos_answer_abort
dos_answer_abort:
    cli
    lssw %cs:critical_stack, %sp
    sti
    popw %es
    popw %ds
    popal
1:  pushw %ds
    movw %cs:data_segment, %ds
    movb $0, in_critical_error
    popw %ds
    iretw

    .section .note.GNU-stack, "", @progbits
