// Linux: /proc, flock, SI_KERNEL, ppoll and pipe2.
#include "platform.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

int open_pipe(int fds[2])
{
    return pipe2(fds, O_CLOEXEC);
}

int reopen_own_description(int fd, int flags)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return open(path, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

int other_run_present(int fd, int own_fd)
{
    // A lock on the output's own inode: every run holds it shared, so one
    // that cannot have it alone is not alone. The caller's description is
    // shared by all runs a make starts, and its lock with it, so the lock
    // goes on a description of this run's own: the one a pipe is written
    // through, opened for writing so that it never counts as a reader that
    // is still there, or one made for it.
    struct stat st;
    if (fstat(fd, &st) != 0)
        return 0;
    int lock = own_fd;
    if (lock < 0 && !S_ISFIFO(st.st_mode)) {
        lock = reopen_own_description(fd, O_RDONLY);
        if (lock < 0)
            lock = reopen_own_description(fd, O_WRONLY);
    }
    if (lock < 0)
        return 0;  // another user's terminal (after su), or no /proc
    int shared = flock(lock, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    // Fails only while another run that is starting holds it alone, for
    // the moment its own test takes.
    for (int tries = 0; flock(lock, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK && tries < 100;
         tries++)
        usleep(100);
    // Left open: the lock lasts as long as this run.
    return shared;
}

int executable_path(char *path, size_t size)
{
    if (size < 2)
        return -1;
    ssize_t n = readlink("/proc/self/exe", path, size - 1);
    if (n <= 0 || (size_t)n >= size - 1)
        return -1;  // maybe cut short: a wrong path is worse than none
    path[n] = '\0';
    return 0;
}

int interrupt_from_terminal(const siginfo_t *info)
{
    return info->si_code == SI_KERNEL;
}

int wait_for_descriptors(int read_fd, int write_fd, int timeout_ms, const sigset_t *mask)
{
    struct pollfd fds[2];
    nfds_t n = 0;
    if (read_fd >= 0)
        fds[n++] = {read_fd, POLLIN, 0};
    if (write_fd >= 0)
        fds[n++] = {write_fd, POLLOUT, 0};
    struct timespec t = {timeout_ms / 1000, (long)(timeout_ms % 1000) * 1000000};
    if (ppoll(n ? fds : 0, n, timeout_ms >= 0 ? &t : 0, mask) < 0 && errno != EINTR)
        return -1;
    return 0;
}
