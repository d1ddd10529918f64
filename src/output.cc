#include "output.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "signals.h"

// A file description of our own for what descriptor fd is open on, or -1.
static int open_again(int fd, int flags)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return open(path, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

void output_open(output_t *o)
{
    o->fd = STDOUT_FILENO;
    o->may_block = 0;
    o->whole_lines = 0;
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) != 0)
        return;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        o->whole_lines = 1;
        int own = S_ISFIFO(st.st_mode) ? open_again(STDOUT_FILENO, O_WRONLY) : -1;
        if (own >= 0)
            o->fd = own;
        else
            o->may_block = 1;  // a socket, or a pipe that will not open again
    } else if (isatty(STDOUT_FILENO)) {
        // A held block goes out in one write, which the terminal keeps
        // whole however long it takes; so the write blocks.
        o->may_block = 1;
    }
}

// The piece to write first of p[0..n).
static size_t first_piece(const output_t *o, const char *p, size_t n)
{
    if (!o->whole_lines)
        return n;
    const char *nl = (const char *)memrchr(p, '\n', n < PIPE_BUF ? n : PIPE_BUF);
    if (nl)
        return (size_t)(nl - p) + 1;
    if (n <= PIPE_BUF)
        return n;  // an open line, shown as it stands
    // A line longer than PIPE_BUF goes alone.
    nl = (const char *)memchr(p, '\n', n);
    return nl ? (size_t)(nl - p) + 1 : n;
}

long output_write(const output_t *o, const char *p, size_t n, const sigset_t *write_mask,
                  int within_ms)
{
    size_t piece = first_piece(o, p, n);
    if (!o->may_block) {
        ssize_t w = write(o->fd, p, piece);
        if (w >= 0)
            return (long)w;
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
    }
    // A signal that came before the write would not cut it short: one
    // that is waiting, or is let through by the mask, is acted on first.
    sigset_t old;
    sigprocmask(SIG_SETMASK, write_mask, &old);
    if (signals_waiting()) {
        sigprocmask(SIG_SETMASK, &old, 0);
        return 0;
    }
    if (within_ms > 0) {
        write_deadline(within_ms);
        // huecap's own, whatever the caller blocked.
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        sigprocmask(SIG_UNBLOCK, &alarm, 0);
    }
    ssize_t w = write(o->fd, p, piece);
    int err = errno;
    if (within_ms > 0)
        write_deadline(0);
    sigprocmask(SIG_SETMASK, &old, 0);
    if (w >= 0)
        return (long)w;
    if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR)
        return 0;
    errno = err;
    return -1;
}

int output_shared_with_other_runs(const output_t *o)
{
    // A lock on the output's own inode: every run holds it shared, so one
    // that cannot have it alone is not alone. The caller's description is
    // shared by all runs a make starts, and its lock with it, so the lock
    // goes on a description of this run's own: the one a pipe is written
    // through, opened for writing so that it never counts as a reader that
    // is still there, or one made for it.
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) != 0)
        return 0;
    int lock = o->fd != STDOUT_FILENO ? o->fd : -1;
    if (lock < 0 && !S_ISFIFO(st.st_mode)) {
        lock = open_again(STDOUT_FILENO, O_RDONLY);
        if (lock < 0)
            lock = open_again(STDOUT_FILENO, O_WRONLY);
    }
    if (lock < 0) {
        // Another user's terminal (after su): whether it is shared cannot
        // be told, and there mixed lines would show.
        return isatty(STDOUT_FILENO);
    }
    int shared = flock(lock, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    // Fails only while another run that is starting holds it alone, for
    // the moment its own test takes.
    for (int tries = 0; flock(lock, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK && tries < 100;
         tries++)
        usleep(100);
    // Left open: the lock lasts as long as this run.
    return shared;
}
