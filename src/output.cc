#include "output.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lines.h"
#include "platform.h"
#include "report.h"
#include "signals.h"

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
        int own = S_ISFIFO(st.st_mode) ? reopen_own_description(STDOUT_FILENO, O_WRONLY) : -1;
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
    const char *nl = last_newline(p, n < PIPE_BUF ? n : PIPE_BUF);
    if (nl)
        return (size_t)(nl - p) + 1;
    if (n <= PIPE_BUF)
        return n;  // an open line, shown as it stands
    // A line longer than PIPE_BUF goes alone.
    nl = (const char *)memchr(p, '\n', n);
    return nl ? (size_t)(nl - p) + 1 : n;
}

// The mask and the timer are set to values that cannot be wrong; should
// the system refuse them all the same, a write could wait for ever.
static void signals_or_die(int result)
{
    if (result != 0) {
        perror(program_name);
        die("Unable to set the signals for a write!");
    }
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
    signals_or_die(sigprocmask(SIG_SETMASK, write_mask, &old));
    if (signals_waiting()) {
        signals_or_die(sigprocmask(SIG_SETMASK, &old, 0));
        return 0;
    }
    if (within_ms > 0) {
        signals_or_die(write_deadline(within_ms));
        // huecap's own, whatever the caller blocked.
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        signals_or_die(sigprocmask(SIG_UNBLOCK, &alarm, 0));
    }
    ssize_t w = write(o->fd, p, piece);
    int err = errno;
    if (within_ms > 0)
        signals_or_die(write_deadline(0));
    signals_or_die(sigprocmask(SIG_SETMASK, &old, 0));
    if (w >= 0)
        return (long)w;
    if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR)
        return 0;
    errno = err;
    return -1;
}

int output_shared_with_other_runs(const output_t *o)
{
    return other_run_present(STDOUT_FILENO, o->fd != STDOUT_FILENO ? o->fd : -1);
}
