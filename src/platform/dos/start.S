/* Start-up stub of the .COM and the program's ways back to DOS. DOS enters at 100h with CS, DS,
   ES and SS on the program segment prefix. The compiled code expects DS = ES = SS, a stack
   pointer whose upper half is zero, zeroed storage cleared and its constructors run. */
/* The compiler's own macro would turn the architecture's name below into a number. */
#undef i386
    .code16
    /* Until the processor is known to be a 386, only what an 8086 has: the assembler refuses
       anything else, and the build checks the bytes (cmake/check_dos_8086_start.cmake). */
    .arch i8086
    .section .text.start, "ax", @progbits
    .globl _start
_start:
    cld
    /* The DOS version before anything else: DOS 1 knows neither function 4Ch nor memory
       blocks, and is left by INT 20h (CS is the prefix's segment, as that call wants). */
    movb $0x30, %ah
    int $0x21
    cmpb $2, %al
    jae 1f
    movw $dos_need_dos_text, %dx
    jmp refuse
    /* The processor: FLAGS bits 12 to 15 cannot be cleared on an 8086 or 8088, and cannot be
       set on a 286 in real mode; a 386 lets some be set. The flags found are put back before
       either answer is looked at. */
1:  pushfw
    popw %bx
    movw %bx, %ax
    andw $0x0FFF, %ax
    pushw %ax
    popfw
    pushfw
    popw %cx
    movw %bx, %ax
    orw $0xF000, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    pushw %bx
    popfw
    andw $0xF000, %cx
    cmpw $0xF000, %cx
    je 2f
    testw $0xF000, %ax
    /* A local name: a jump to a global one may be given the 386's long form. */
    jnz .Lprocessor_accepted
2:  movw $dos_need_386_text, %dx
    /* Nothing has been changed yet: the text, and back to DOS by the prefix's own way. */
refuse:
    movb $0x09, %ah
    int $0x21
    int $0x20

    .globl start_386
start_386:
.Lprocessor_accepted:
    .arch i386
    movw %sp, dos_stack
    movw %ss, dos_stack + 2
    movw %cs, %cs:data_segment
    /* A .COM owns a whole segment only when DOS had 64 KB to give it (the word at 2 of the prefix
       is the segment just past its block); with less, touching the stack or the zeroed storage
       would write over memory that is not the program's. */
    movw 2, %ax
    movw %cs, %bx
    subw %bx, %ax
    cmpw $0x1000, %ax
    jb 3f
    movl $__stack_top, %esp
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    movl $__init_array_start, %ebx
1:  cmpl $__init_array_end, %ebx
    jae 2f
    calll *(%ebx)
    addl $4, %ebx
    jmp 1b
2:  calll dos_main
    /* dos_main never returns; should it, its result is the exit code. */
    movb $0x4C, %ah
    int $0x21
3:  movzwl %sp, %esp
    calll dos_refuse_small_block

    .section .text.dos_exit, "ax", @progbits
/* void dos_exit(int code): back on the stack DOS started the program on, then function 4Ch.
   The code comes in EAX: the program is compiled to pass the first arguments in registers. */
    .globl dos_exit
dos_exit:
    cli
    lssw dos_stack, %sp
    sti
    movb $0x4C, %ah
    int $0x21

/* void dos_end_without_code(): the DOS 1 way out, the terminate call at offset 0 of the prefix. */
    .globl dos_end_without_code
dos_end_without_code:
    cli
    lssw dos_stack, %sp
    sti
    pushw %cs
    pushw $0
    lretw

    .section .text.dos_move_to_data_area, "ax", @progbits
/* void dos_move_to_data_area(unsigned segment): copies the program's whole 64 KB segment to the
   data area and moves data and stack there, at the same offsets; the code stays where it is.
   Interrupts stay off while the stack is copied and switched. The segment comes in EAX. */
    .globl dos_move_to_data_area
dos_move_to_data_area:
    pushl %esi
    pushl %edi
    cli
    movw %ax, %es
    xorw %si, %si
    xorw %di, %di
    movw $0x4000, %cx
    rep movsl
    movw %ax, %ds
    movw %ax, %ss
    movw %ax, %cs:data_segment
    sti
    popl %edi
    popl %esi
    retl

    .section .data.dos_stack, "aw", @progbits
/* Where DOS's stack was at the start (offset, segment): kept in the initial data, since zeroed
   storage is cleared after it is recorded. */
    .globl dos_stack
dos_stack:
    .word 0, 0

    .section .codedata.data_segment, "awx", @progbits
/* The segment of the program's data, reachable from interrupt entries through CS whatever DS is. */
    .globl data_segment
data_segment:
    .word 0

    .section .note.GNU-stack, "", @progbits
