// POSIX alone: no /proc, no flock, no ppoll or pipe2.
#include "platform.h"
#include "turns.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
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

int reopen_own_description(int, int)
{
    // Where /dev/fd exists, opening it gives a copy of the same description
    // on some systems and a new one on others; a copy made non-blocking
    // would change it for every process that shares it.
    errno = ENOSYS;
    return -1;
}

int share_output(int fd, int)
{
    // A record lock belongs to the process, not to the description, so the
    // output itself serves, as it is open for writing. Closing any
    // descriptor of the same file would drop them all: huecap closes none.
    // Where the system keeps no locks on the output (a pipe, on some),
    // nothing can be told.
    return share_output_with(fd, &process_locks) == 0 ? fd : -1;
}

int other_run_present(int lock_fd)
{
    return other_run_present_with(lock_fd, &process_locks);
}

int take_turn(int lock_fd, int wait)
{
    return take_turn_with(lock_fd, wait, &process_locks);
}

void give_turn(int lock_fd)
{
    give_turn_with(lock_fd, &process_locks);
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
