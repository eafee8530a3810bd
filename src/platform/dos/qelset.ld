/* The tiny-model .COM: DOS loads the file at offset 100h of the program segment prefix's segment,
   and code, data, read-ahead and stack all share that one 64 KB segment. Once the data area is
   allocated, the whole segment is copied there and the program's data and stack move with it,
   at the same offsets, while the code goes on running where DOS loaded it. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_BYTES = 0x1000;
/* The stack's top, below the segment's end so that every address of a frame stays within it. */
STACK_TOP = 0xFFF0;
/* The settings file's read-ahead: 32 KB blocks plus the bytes kept behind and ahead. */
READ_AHEAD_NEED = 0x8000 + 0x400;

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.text.start))
        *(.text .text.*)
        *(.codedata.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    }
    .data : { *(.data .data.*) }
    __image_end = .;

    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        __bss_end = .;
    }

    . = ALIGN(16);
    __read_ahead_start = .;
    __read_ahead_end = STACK_TOP - STACK_BYTES;
    __stack_top = STACK_TOP;

    /DISCARD/ : {
        *(.comment) *(.note*) *(.eh_frame*) *(.gnu.*) *(.fini_array*) *(.ctors*) *(.dtors*)
        *(.got*) *(.plt*) *(.rel*) *(.interp) *(.dynamic) *(.dynsym) *(.dynstr) *(.hash)
    }
}

ASSERT(_start == 0x100, "the start-up code must come first: DOS enters a .COM at 100h")
ASSERT(__image_end <= 0x10000, "code and data outgrow the 64 KB segment")
ASSERT(__bss_end <= 0x10000, "code, data and zeroed storage outgrow the 64 KB segment")
ASSERT(__read_ahead_end - __read_ahead_start >= READ_AHEAD_NEED,
       "no room left in the 64 KB segment for the read-ahead and the stack")
