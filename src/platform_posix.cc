// POSIX alone: no /proc, no flock, no ppoll or pipe2.
#include "platform.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

int open_pipe(int fds[2])
{
    if (pipe(fds) != 0)
        return -1;
    for (int i = 0; i < 2; i++) {
        if (fcntl(fds[i], F_SETFD, FD_CLOEXEC) != 0) {
            int err = errno;
            close(fds[0]);
            close(fds[1]);
            errno = err;
            return -1;
        }
    }
    return 0;
}

size_t enlarge_pipe(int, size_t)
{
    return 0;
}

// POSIX has no way to read a pipe without taking what it reads, nor to
// move bytes between descriptors but through the process.
long peek_pipe(int, char *, size_t)
{
    errno = ENOSYS;
    return -1;
}

long move_from_pipe(int, int, size_t)
{
    errno = ENOSYS;
    return -1;
}

int reopen_own_description(int, int)
{
    // Where /dev/fd exists, opening it gives a copy of the same description
    // on some systems and a new one on others; a copy made non-blocking
    // would change it for every process that shares it.
    errno = ENOSYS;
    return -1;
}

// A write lock on one byte of the output, or its test.
static struct flock byte_lock(short type, off_t start, off_t length)
{
    struct flock lock;
    memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return lock;
}

int share_output(int fd, int)
{
    // A record lock belongs to the process, not to the description, so the
    // output itself serves, as it is open for writing. Closing any
    // descriptor of the same file would drop them all: huecap closes none.
    // Where the system keeps no locks on the output (a pipe, on some),
    // nothing can be told.
    struct flock mine = byte_lock(F_WRLCK, getpid(), 1);
    if (fcntl(fd, F_SETLK, &mine) != 0)
        return -1;
    return fd;
}

int other_run_present(int lock_fd)
{
    // A process is not told of its own locks.
    struct flock other = byte_lock(F_WRLCK, 1, 0);  // to the end, however far
    if (fcntl(lock_fd, F_GETLK, &other) != 0)
        return 0;
    return other.l_type != F_UNLCK;
}

int take_turn(int lock_fd, int wait)
{
    struct flock turn = byte_lock(F_WRLCK, 0, 1);
    if (fcntl(lock_fd, wait ? F_SETLKW : F_SETLK, &turn) == 0)
        return 0;
    if (errno == EACCES)
        errno = EAGAIN;  // the systems differ in which they give
    return -1;
}

void give_turn(int lock_fd)
{
    struct flock turn = byte_lock(F_UNLCK, 0, 1);
    fcntl(lock_fd, F_SETLK, &turn);
}

int executable_path(char *, size_t)
{
    errno = ENOSYS;
    return -1;
}

int interrupt_from_terminal(const siginfo_t *info)
{
    // POSIX names only what processes send: kill, sigqueue.
    return info->si_code != SI_USER && info->si_code != SI_QUEUE;
}

// Puts fd (unless -1) in set; 0, or -1 when select cannot take it.
static int add_descriptor(fd_set *set, int fd, int *top)
{
    FD_ZERO(set);
    if (fd < 0)
        return 0;
    if (fd >= FD_SETSIZE) {
        errno = EBADF;
        return -1;
    }
    FD_SET(fd, set);
    if (fd > *top)
        *top = fd;
    return 0;
}

int wait_for_descriptors(int read_fd, int write_fd, int timeout_ms, const sigset_t *mask)
{
    fd_set readable, writable;
    int top = -1;
    if (add_descriptor(&readable, read_fd, &top) != 0 || add_descriptor(&writable, write_fd, &top) != 0)
        return -1;
    struct timespec t = {timeout_ms / 1000, (long)(timeout_ms % 1000) * 1000000};
    if (pselect(top + 1, &readable, &writable, 0, timeout_ms >= 0 ? &t : 0, mask) < 0 && errno != EINTR)
        return -1;
    return 0;
}
