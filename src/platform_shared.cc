// What Linux and the other POSIX systems do alike, behind the same header.
#include "platform.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

void terminal_size(int fd, int *rows, int *columns)
{
    struct winsize size;
    // When the ioctl fails, as on a descriptor that is no terminal, both counts come out as 0.
    if (ioctl(fd, TIOCGWINSZ, &size) != 0)
        size.ws_row = size.ws_col = 0;
    *rows = size.ws_row;
    *columns = size.ws_col;
}

void host_name(char *name, size_t size)
{
    // With no room even for the NUL, name[0] must not be written.
    if (size == 0)
        return;
    // A name cut to fit ends in no NUL, and names some other machine.
    if (gethostname(name, size) != 0 || memchr(name, '\0', size) == 0)
        name[0] = '\0';
}

const char *terminal_type(void)
{
    return getenv("TERM");
}

int terminal_takes_links(void)
{
    return 1;
}

const char *home_folder(void)
{
    return getenv("HOME");
}

int random_bytes(unsigned char *out, size_t n)
{
    // getentropy refuses more than 256 bytes a call, so a longer request is read from the device
    // below.
    if (getentropy(out, n) == 0)
        return 0;
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // A short read counts as failure, though out may then be partly filled.
    bool read_all = read(fd, out, n) == (ssize_t)n;
    close(fd);
    return read_all ? 0 : -1;
}

int pipe_identity(int fd, char out[pipe_identity_max])
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))
        return -1;
    // Device 13 and inode 4711 give "13:4711".
    snprintf(out, pipe_identity_max, "%llu:%llu", (unsigned long long)st.st_dev,
             (unsigned long long)st.st_ino);
    return 0;
}

int is_regular_file(const char *path)
{
    struct stat st;
    // stat follows symbolic links: a link to a regular file counts, a dangling one does not.
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}
