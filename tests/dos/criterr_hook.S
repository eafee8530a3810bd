/* CRITERR.COM's resident part: an INT 21h hook that meets a chosen call with a critical error the
   way DOS does (the critical-error flag set, the byte before InDOS, InDOS at 0, INT 24h called
   on a stack of its own with the registers DOS passes), the prompt that the child finds as the
   handler in place, and the run of the child under both. DOSBox raises no critical error for
   its mounted folders, so this is how the tests put one to the program. */
    .code16

    .section .codedata.criterr, "awx", @progbits
    .globl crit_call, crit_answer, crit_allowed, crit_break, crit_divide, crit_nth, crit_offset
    .globl crit_prompts, crit_inside, crit_before, crit_after
crit_call:    .byte 0          /* AH of the call the error meets */
crit_answer:  .byte 3          /* what the prompt answers */
crit_allowed: .byte 0x38       /* bits 3 to 5 of AH: Fail, Retry, Ignore allowed */
crit_break:   .byte 0          /* 1: Ctrl-Break is pressed at the prompt, once */
crit_divide:  .byte 0          /* 1: the hook divides by zero at the call in place of the error */
crit_nth:     .word 0          /* only the Nth matching call, 0 for every one */
crit_offset:  .long -1         /* reads: only those that cover this file offset, -1 for any */
crit_prompts: .word 0          /* the prompts put */
crit_inside:  .word 0          /* DOS calls made inside a critical error that DOS takes not there */
crit_before:  .long 0, 0, 0, 0, 0 /* vectors 00h 1Bh 1Ch 23h 24h before and after the child */
crit_after:   .long 0, 0, 0, 0, 0
vector_numbers: .byte 0x00, 0x1B, 0x1C, 0x23, 0x24
armed:        .byte 0
in_error:     .byte 0
hit:          .byte 0
answer_now:   .byte 0
raised_call:  .byte 0
in_dos_was:   .byte 0
old21:        .word 0, 0
old00:        .long 0
in_dos:       .word 0, 0
caller_sp:    .word 0, 0       /* the caller's stack while the prompt runs */
result:       .long 0
params:       .word 0, tail, 0, 0x5C, 0, 0x6C, 0
tail:         .byte 0, 0x0D
/* A device header for BP:SI, marked a block device (attribute bit 15 clear). */
device:       .word 0xFFFF, 0xFFFF, 0x0000, 0, 0
              .byte 1, 0, 0, 0, 0, 0, 0, 0

/* The hook. Every register, upper halves included, goes on to DOS as it came. */
hook21:
    cmpb $0, %cs:in_error
    jne inside
    cmpb $0, %cs:armed
    je chain
    cmpb %cs:crit_call, %ah
    jne chain
    pushal
    call decide
    popal
    cmpb $0, %cs:hit
    jne raise
chain:
    ljmpw *%cs:old21
inside:
    /* What a critical-error handler may ask of DOS: 01h to 0Ch, 30h and 59h. */
    cmpb $0x0C, %ah
    jbe chain
    cmpb $0x30, %ah
    je chain
    cmpb $0x59, %ah
    je chain
    incw %cs:crit_inside
    jmp chain

/* Sets hit when this call is one the error meets: a read or write on a file (not a standard
   handle), a read covering the chosen offset, the Nth such call. */
decide:
    movb $0, %cs:hit
    cmpb $0x3F, %ah
    je 1f
    cmpb $0x40, %ah
    jne 3f
1:  cmpw $4, %bx
    jbe 9f
    cmpl $-1, %cs:crit_offset
    je 3f
    cmpb $0x3F, %ah
    jne 3f
    movw %cx, %si
    movw $0x4201, %ax
    xorw %cx, %cx
    xorw %dx, %dx
    pushfw
    lcallw *%cs:old21
    jc 9f
    shll $16, %edx
    movw %ax, %dx
    movl %cs:crit_offset, %eax
    subl %edx, %eax
    jb 9f
    movzwl %si, %esi
    cmpl %esi, %eax
    jae 9f
3:  cmpw $0, %cs:crit_nth
    je 4f
    decw %cs:crit_nth
    jnz 9f
    movb $0, %cs:armed
4:  movb $1, %cs:hit
9:  retw

/* The error, on a stack of the tool's own as DOS uses its own. */
raise:
    cmpb $0, %cs:crit_divide
    jne divide
    movw %sp, %cs:caller_sp
    movw %ss, %cs:caller_sp + 2
    cli
    pushw %cs
    popw %ss
    movw $__read_ahead_end, %sp
    sti
    pushal
    pushw %ds
    pushw %es
    movb %ah, %cs:raised_call
    lesw %cs:in_dos, %bx
    movb %es:(%bx), %al
    movb %al, %cs:in_dos_was
    movb $0, %es:(%bx)
    movb $1, %es:-1(%bx)
    movb %cs:crit_allowed, %ah
    orb $0x06, %ah              /* the data area */
    movw $0x0B, %di             /* read fault */
    cmpb $0x3F, %cs:raised_call
    je 1f
    orb $0x01, %ah              /* a write */
    movw $0x0A, %di             /* write fault */
1:  movb $2, %al                /* drive C: */
    movw %cs, %bp
    movw $device, %si
    movb $1, %cs:in_error
    incw %cs:crit_prompts
    int $0x24
    movb $0, %cs:in_error
    lesw %cs:in_dos, %bx
    movb $0, %es:-1(%bx)
    movb %cs:in_dos_was, %ah
    movb %ah, %es:(%bx)
    /* What DOS carries out: an answer the caller does not allow becomes the next harder one. */
    movb %cs:crit_allowed, %ah
    cmpb $0, %al
    jne 2f
    testb $0x20, %ah
    jnz 5f
    movb $3, %al
2:  cmpb $1, %al
    jne 3f
    testb $0x10, %ah
    jnz 5f
    movb $3, %al
3:  cmpb $3, %al
    jne 5f
    testb $0x08, %ah
    jnz 5f
    movb $2, %al
5:  movb %al, %cs:answer_now
    popw %es
    popw %ds
    popal
    cli
    lssw %cs:caller_sp, %sp
    sti
    cmpb $3, %cs:answer_now
    je 6f
    cmpb $2, %cs:answer_now
    jne chain                   /* Ignore and Retry: the call is carried out */
    movw $0x4C00, %ax           /* Abort: DOS ends the program */
    jmp chain
6:  movw $83, %ax               /* Fail: the call fails with "fail on INT 24h" */
    pushw %bp
    movw %sp, %bp
    orb $1, 6(%bp)
    popw %bp
    iretw

/* A divide by zero where a resident program's code might make one; what DOS's divide-error
   handler does with it is to end the program. */
divide:
    pushw %ax
    pushw %dx
    pushw %bx
    movw $1, %ax
    xorw %dx, %dx
    xorw %bx, %bx
    divw %bx
    popw %bx
    popw %dx
    popw %ax
    jmp chain
divide00:
    movw $0x4C00, %ax
    jmp chain

/* The handler the child finds in place: answers as told, after a Ctrl-Break if told so. */
prompt24:
    cmpb $0, %cs:crit_break
    je 1f
    movb $0, %cs:crit_break
    int $0x1B
1:  movb %cs:crit_answer, %al
    iretw

/* Copies the five vectors from the vector table to ES:DI. */
read_vectors:
    pushw %ds
    xorw %ax, %ax
    movw %ax, %ds
    xorw %si, %si
1:  movzbw %cs:vector_numbers(%si), %bx
    shlw $2, %bx
    movl (%bx), %eax
    stosl
    incw %si
    cmpw $5, %si
    jb 1b
    popw %ds
    retw

/* int crit_run(const char* program): runs the program with the hook and the prompt in place and
   gives its exit code (function 4Dh), or -1 if it could not be run. Vectors the child left
   changed are recorded and put back, so that the session outlives a child that left its handlers
   behind. The name comes in EAX. */
    .globl crit_run
crit_run:
    pushal
    pushw %es
    movw %ax, %dx
    movb $0x34, %ah
    int $0x21
    movw %bx, %cs:in_dos
    movw %es, %cs:in_dos + 2
    movw $0x3521, %ax
    int $0x21
    movw %bx, %cs:old21
    movw %es, %cs:old21 + 2
    pushw %dx
    movw $0x2521, %ax
    movw $hook21, %dx
    int $0x21
    movw $0x2524, %ax
    movw $prompt24, %dx
    int $0x21
    pushw %es
    xorw %ax, %ax
    movw %ax, %es
    movl %es:0, %eax
    movl %eax, %cs:old00
    movw $divide00, %es:0
    movw %cs, %es:2
    popw %es
    popw %dx
    pushw %cs
    popw %es
    movw $crit_before, %di
    call read_vectors
    movw %cs, params + 4
    movw %cs, params + 8
    movw %cs, params + 12
    movzwl %dx, %eax
    movl $params, %edx
    movb $1, %cs:armed
    calll dos_run_program       /* DS and ES are this segment again after it */
    negl %eax                   /* refused: -1 */
    movl %eax, result
    movb $0, armed
    movb $0, in_error
    lesw in_dos, %bx
    movb $0, %es:-1(%bx)
    pushw %cs
    popw %es
    movw $crit_after, %di
    call read_vectors
    /* Put back what differs, straight into the vector table. */
    xorw %ax, %ax
    movw %ax, %es
    xorw %si, %si
    cli
2:  movw %si, %di
    shlw $2, %di
    movl crit_before(%di), %eax
    movzbw vector_numbers(%si), %bx
    shlw $2, %bx
    movl %eax, %es:(%bx)
    incw %si
    cmpw $5, %si
    jb 2b
    movl old00, %eax
    movl %eax, %es:0
    sti
    pushw %ds
    movw $0x2521, %ax
    movw old21, %dx
    movw old21 + 2, %ds
    int $0x21
    popw %ds
    cmpl $0, result
    jne 3f
    movb $0x4D, %ah
    int $0x21
    movzbl %al, %eax
    movl %eax, result
3:  popw %es
    popal
    movl %cs:result, %eax
    retl

    .section .note.GNU-stack, "", @progbits
