/* The yardstick for reading a large settings file: the file read in the read-ahead's block size
 * and every CR LF in it found, the least any line reader has to do. Prints the count of lines. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static char block[128 * 1024];

int main(int argc, char** argv)
{
    const int fd = open(argc > 1 ? argv[1] : "QELSET.DAT", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 1;
    unsigned long lines = 0;
    char last = 0; /* the byte before the block, for a CR LF split between two reads */
    ssize_t got;
    while ((got = read(fd, block, sizeof block)) > 0) {
        const char* at = block;
        const char* const end = block + got;
        while ((at = memchr(at, '\n', (size_t)(end - at))) != NULL) {
            lines += (at == block ? last : at[-1]) == '\r';
            ++at;
        }
        last = end[-1];
    }
    printf("%lu\n", lines);
    return 0;
}
