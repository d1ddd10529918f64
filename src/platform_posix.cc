// POSIX alone: no /proc, no flock, no ppoll or pipe2.
#include "platform.h"
#include "turns.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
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

// poll takes no signal mask, and pselect no descriptor past FD_SETSIZE:
// the signals a wait lets through end it by a byte into this pipe, which
// it polls too.
static volatile sig_atomic_t wake_fd = -1;
static int wake_read_fd = -1;

void wake_from_signal(void)
{
    if (wake_fd < 0)
        return;
    int err = errno;
    char byte = 0;
    ssize_t unused = write(wake_fd, &byte, 1);  // full: a wake is waiting already
    (void)unused;
    errno = err;
}

static int open_wake_pipe(void)
{
    int fds[2];
    if (open_pipe(fds) != 0)
        return -1;
    for (int fd : fds) {
        int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
            int err = errno;
            close(fds[0]);
            close(fds[1]);
            errno = err;
            return -1;
        }
    }
    wake_read_fd = fds[0];
    wake_fd = fds[1];
    return 0;
}

int wait_for_descriptors(int read_fd, int write_fd, int ended_fd, int timeout_ms,
                         const sigset_t *mask)
{
    if (wake_read_fd < 0 && open_wake_pipe() != 0)
        return -1;
    struct pollfd fds[4];
    nfds_t n = 0;
    fds[n++] = {wake_read_fd, POLLIN, 0};
    if (read_fd >= 0)
        fds[n++] = {read_fd, POLLIN, 0};
    if (write_fd >= 0)
        fds[n++] = {write_fd, POLLOUT, 0};
    if (ended_fd >= 0)
        fds[n++] = {ended_fd, POLLIN, 0};
    // A signal that comes once the mask lets it through, before poll
    // begins, leaves its byte for poll to find.
    sigset_t old;
    if (sigprocmask(SIG_SETMASK, mask, &old) != 0)
        return -1;
    int ready = poll(fds, n, timeout_ms);
    int err = errno;
    sigprocmask(SIG_SETMASK, &old, 0);
    // What the handlers noted is acted on now, whatever bytes they left.
    char bytes[64];
    while (read(wake_read_fd, bytes, sizeof bytes) > 0) {
    }
    if (ready < 0 && err != EINTR) {
        errno = err;
        return -1;
    }
    return 0;
}
