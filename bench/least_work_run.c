/* The yardstick for a run on the example: the system calls a successful update cannot do without
 * (the settings read to its end, the table staged beside the old one, written, synced, renamed
 * into place and the folder synced, and the console's writes one character or text at a time),
 * and nothing more: no parsing, no checks, no signals. Static, so no loader runs either. */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

static void put(const char* text, unsigned long length) { (void)write(1, text, length); }

static void new_line(void)
{
    put("\r", 1);
    put("\n", 1);
}

static unsigned char block[128 * 1024];
static const unsigned char table[195];

int main(void)
{
    new_line();
    new_line();
    put("COMPILING QELSET.DAT", 20);
    new_line();

    const int settings = open("QELSET.DAT", O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (settings < 0)
        _exit(1);
    while (read(settings, block, sizeof block) > 0) { }

    const int staged = open(".KOQEL.SYS.new", O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (staged < 0)
        _exit(1);
    (void)write(staged, table, sizeof table);
    (void)fsync(staged);
    (void)close(staged);
    (void)rename(".KOQEL.SYS.new", "KOQEL.SYS");
    const int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    (void)fsync(folder);
    (void)close(folder);

    new_line();
    put("QEL table successfully updated.", 31);
    new_line();
    new_line();
    _exit(0);
}
