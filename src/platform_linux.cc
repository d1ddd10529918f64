// Linux: /proc, open file description locks, SI_KERNEL, ppoll, pipe2,
// pipes of a chosen size and tee and splice.
#include "platform.h"
#include "turns.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

int open_pipe(int fds[2])
{
    return pipe2(fds, O_CLOEXEC);
}

size_t enlarge_pipe(int fd, size_t size)
{
    // Refused once the user's pipes hold their quota: the pipe works as
    // well at the size it has.
    int now = fcntl(fd, F_SETPIPE_SZ, (int)size);
    if (now < 0)
        now = fcntl(fd, F_GETPIPE_SZ);
    return now > 0 ? (size_t)now : 0;
}

// The pipe that peek_pipe copies through: tee duplicates what a pipe
// holds only into another pipe. It is emptied before each peek returns.
static int peek_fds[2] = {-1, -1};
static size_t peek_asked;  // the largest peek yet

long peek_pipe(int fd, char *p, size_t n)
{
    if (peek_fds[0] < 0 && pipe2(peek_fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    if (n > peek_asked) {
        // tee takes at most what this pipe holds; refused, fewer bytes a
        // peek.
        enlarge_pipe(peek_fds[1], n);
        peek_asked = n;
    }
    ssize_t got = tee(fd, peek_fds[1], n, SPLICE_F_NONBLOCK);
    if (got <= 0)
        return got;
    for (ssize_t done = 0; done < got;) {
        ssize_t r = read(peek_fds[0], p + done, (size_t)(got - done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            // Cannot be, the bytes being there; what is left would come
            // in front of the next peek's.
            errno = EIO;
            return -1;
        }
        done += r;
    }
    return got;
}

long move_from_pipe(int in_fd, int out_fd, size_t n)
{
    return splice(in_fd, 0, out_fd, 0, n, SPLICE_F_NONBLOCK);
}

int reopen_own_description(int fd, int flags)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return open(path, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

// Locks of the open file description, not of the process: the caller's
// description is shared by all the runs a make starts, so the locks go on
// one of this run's own. Where none can be had (a socket, which cannot be
// opened again; another user's terminal, after su), the process's own
// locks on the output itself serve, as on other systems; the two kinds
// conflict with each other, so runs of either kind take turns together.
static const lock_commands description_locks = {F_OFD_SETLK, F_OFD_SETLKW, F_OFD_GETLK};
// Which of the two the run's locks are.
static const lock_commands *locks = &description_locks;

int share_output(int fd, int own_fd)
{
    // A write lock needs the description opened for writing (for a pipe,
    // the one it is written through: a description opened for reading
    // would count as a reader that is still there). flock would do as
    // well, but it and these locks conflict on one inode, so there is one
    // kind only.
    int lock_fd = own_fd >= 0 ? own_fd : reopen_own_description(fd, O_WRONLY);
    if (lock_fd < 0) {
        // Closing any descriptor of the same file would drop them all:
        // huecap closes none.
        locks = &process_locks;
        return share_output_with(fd, locks) == 0 ? fd : -1;
    }
    locks = &description_locks;
    if (share_output_with(lock_fd, locks) != 0) {
        if (lock_fd != own_fd)
            close(lock_fd);
        return -1;
    }
    // Left open: the lock lasts as long as this run.
    return lock_fd;
}

int other_run_present(int lock_fd)
{
    return other_run_present_with(lock_fd, locks);
}

int take_turn(int lock_fd, int wait)
{
    return take_turn_with(lock_fd, wait, locks);
}

void give_turn(int lock_fd)
{
    give_turn_with(lock_fd, locks);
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

void wake_from_signal(void)
{
    // ppoll lets the signals through itself: none can come before it waits.
}

int wait_for_descriptors(int read_fd, int write_fd, int ended_fd, int timeout_ms,
                         const sigset_t *mask)
{
    struct pollfd fds[3];
    nfds_t n = 0;
    if (read_fd >= 0)
        fds[n++] = {read_fd, POLLIN, 0};
    if (write_fd >= 0)
        fds[n++] = {write_fd, POLLOUT, 0};
    if (ended_fd >= 0)
        fds[n++] = {ended_fd, POLLIN, 0};
    struct timespec t = {timeout_ms / 1000, (long)(timeout_ms % 1000) * 1000000};
    if (ppoll(n ? fds : 0, n, timeout_ms >= 0 ? &t : 0, mask) < 0 && errno != EINTR)
        return -1;
    return 0;
}
