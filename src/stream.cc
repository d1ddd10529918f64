#include "stream.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

int stream_open(int *read_end, int *write_end)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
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

void stream_wait(int read_fd, int write_fd, int timeout_ms, const sigset_t *mask)
{
    struct pollfd fds[2];
    nfds_t n = 0;
    if (read_fd >= 0)
        fds[n++] = {read_fd, POLLIN, 0};
    if (write_fd >= 0)
        fds[n++] = {write_fd, POLLOUT, 0};
    struct timespec t = {timeout_ms / 1000, (long)(timeout_ms % 1000) * 1000000};
    ppoll(n ? fds : 0, n, timeout_ms >= 0 ? &t : 0, mask);
}
