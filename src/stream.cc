#include "stream.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform.h"

int stream_open(int *read_end, int *write_end)
{
    int fds[2];
    if (open_pipe(fds) != 0)
        return -1;
    // Only huecap's end: the compiler's writes must wait for room as
    // they would on any pipe.
    if (fcntl(fds[0], F_SETFL, O_NONBLOCK) != 0) {
        int err = errno;
        close(fds[0]);
        close(fds[1]);
        errno = err;
        return -1;
    }
    *read_end = fds[0];
    *write_end = fds[1];
    return 0;
}

void stream_close(int fd)
{
    close(fd);
}

long stream_read(int fd, char *p, size_t n)
{
    ssize_t got = read(fd, p, n);
    if (got >= 0)
        return (long)got;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return -1;
    return 0;  // nothing more will come of a pipe that fails
}
