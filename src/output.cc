#include "output.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "clock.h"
#include "lines.h"
#include "platform.h"
#include "report.h"
#include "signals.h"

#include <atomic>

void output_open(output_t *o)
{
    o->fd = STDOUT_FILENO;
    o->may_block = 0;
    o->whole_lines = 0;
    o->lock_fd = -1;
    o->alone = 0;
    o->shown = 0;
    o->others_seen = 0;
    o->turn_asked_at = 0;
    o->turn_stuck = 0;
    o->pipe[0] = '\0';
    o->behind = 0;
    o->writing = 0;
    o->is_terminal = isatty(STDOUT_FILENO);
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) != 0) {
        output_settle(o, 0);
        return;
    }
    o->shown = !(S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) || o->is_terminal;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        o->whole_lines = 1;
        int own = S_ISFIFO(st.st_mode) ? reopen_own_description(STDOUT_FILENO, O_WRONLY) : -1;
        if (own >= 0)
            o->fd = own;
        else
            o->may_block = 1;  // a socket, or a pipe that will not open again
    } else if (o->is_terminal) {
        // A held block goes out in one write, which the terminal keeps
        // whole however long it takes; so the write blocks.
        o->may_block = 1;
        o->behind = 1;
    }
    if (S_ISFIFO(st.st_mode) && pipe_identity(STDOUT_FILENO, o->pipe) != 0)
        o->pipe[0] = '\0';
    output_settle(o, S_ISREG(st.st_mode) && st.st_nlink == 0);
}

// The largest piece written into a pipe that this run is known to have to
// itself: fewer writes, and fewer wake-ups of its reader.
static const size_t alone_piece = 1024 * 1024;

// The piece to write first of p[0..n).
static size_t first_piece(const output_t *o, const char *p, size_t n)
{
    if (!o->whole_lines)
        return n;
    size_t limit = o->alone ? alone_piece : PIPE_BUF;
    const char *nl = last_newline(p, n < limit ? n : limit);
    if (nl)
        return (size_t)(nl - p) + 1;
    if (n <= limit)
        return n;  // an open line, shown as it stands
    // A longer line goes alone.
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

// Lets the signals of mask through, and a deadline's SIGALRM within_ms
// from now when that is not 0, for a call that waits; the mask it had
// goes to old. Returns 0, or -1 when a signal is waiting already: one that
// came before the call would not cut it short, so it is acted on first.
static int begin_waiting(const sigset_t *mask, int within_ms, sigset_t *old)
{
    signals_or_die(sigprocmask(SIG_SETMASK, mask, old));
    if (signals_waiting()) {
        signals_or_die(sigprocmask(SIG_SETMASK, old, 0));
        return -1;
    }
    if (within_ms > 0) {
        signals_or_die(write_deadline(within_ms));
        // huecap's own, whatever the caller blocked.
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        signals_or_die(sigprocmask(SIG_UNBLOCK, &alarm, 0));
    }
    return 0;
}

static void end_waiting(int within_ms, const sigset_t *old)
{
    if (within_ms > 0)
        signals_or_die(write_deadline(0));
    signals_or_die(sigprocmask(SIG_SETMASK, old, 0));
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
    sigset_t old;
    if (begin_waiting(write_mask, within_ms, &old) != 0)
        return 0;
    ssize_t w = write(o->fd, p, piece);
    int err = errno;
    end_waiting(within_ms, &old);
    if (w >= 0)
        return (long)w;
    if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR)
        return 0;
    errno = err;
    return -1;
}

long output_move(const output_t *o, int in_fd, size_t n)
{
    long w = move_from_pipe(in_fd, o->fd, n);
    if (w >= 0)
        return w;
    return errno == EAGAIN || errno == EINTR ? 0 : -1;
}

int output_shared_with_other_runs(output_t *o)
{
    // Every process on the machine writes to the one /dev/null, and any
    // of them can lock it: waiting on it would let one hold up every run,
    // for lines that no one sees.
    if (!o->shown)
        return 0;
    o->lock_fd = share_output(STDOUT_FILENO, o->fd != STDOUT_FILENO ? o->fd : -1);
    o->others_seen = o->lock_fd >= 0 && other_run_present(o->lock_fd);
    return o->others_seen;
}

int output_take_turn(output_t *o, int wait, const sigset_t *wait_mask, int within_ms)
{
    if (o->lock_fd < 0)
        return 1;
    int taken = take_turn(o->lock_fd, 0) == 0;
    if (!taken && errno == EAGAIN && (wait || o->turn_stuck)) {
        long long now = monotonic_ms();
        if (!o->turn_asked_at)
            o->turn_asked_at = now;
        long long left = o->turn_asked_at + output_turn_wait_ms - now;
        if (o->turn_stuck || left <= 0) {
            // Lines stay whole, written in pieces as among other runs.
            o->turn_stuck = 1;
            o->alone = 0;
            return 1;
        }
        int limit = within_ms > 0 && within_ms < left ? within_ms : (int)left;
        sigset_t old;
        if (begin_waiting(wait_mask, limit, &old) != 0)
            return 0;
        taken = take_turn(o->lock_fd, 1) == 0;
        int err = errno;
        end_waiting(limit, &old);
        errno = err;
    }
    if (!taken && errno != EAGAIN && errno != EINTR) {
        // The lock that told of the others will not take turns with them:
        // this run goes on as one that could not tell.
        o->lock_fd = -1;
        o->alone = 0;
        return 1;
    }
    if (taken) {
        o->alone = !other_run_present(o->lock_fd);
        o->others_seen |= !o->alone;
        o->turn_asked_at = 0;
        o->turn_stuck = 0;
    }
    return taken;
}

// The one write that goes on behind, and the thread that makes it: started
// with the first write, waiting with every signal blocked in between.
struct behind_t {
    int started;  // 1 once running, -1 once refused
    pthread_t thread;
    sem_t begin;  // posted once a write is handed over
    int ended_fds[2];  // a byte once it has ended
    // The write handed over, set before begin is posted.
    int fd;
    const char *p;
    size_t n;
    sigset_t mask;
    std::atomic<int> cut;
    std::atomic<int> ended;
    long result;
    int err;
};
static behind_t behind;
static const size_t flood_write = 64 * 1024;
static const long long flood_wait_ns = 200 * 1000;

static void *write_behind_thread(void *)
{
    behind_t *b = &behind;
    size_t last = 0;
    for (;;) {
        // Under a flood of output the next write is handed over within
        // microseconds of the end of the last, a long one: the thread
        // looks for it a little while before it sleeps, as falling asleep
        // and waking up again costs the terminal more than that.
        int got = 0;
        if (last >= flood_write) {
            long long until = monotonic_ns() + flood_wait_ns;
            for (int spin = 1; !(got = sem_trywait(&b->begin) == 0); spin++)
                if (spin % 64 == 0 && monotonic_ns() >= until)
                    break;
        }
        while (!got && sem_wait(&b->begin) != 0) {
        }
        long result = 0;
        int err = 0;
        sigset_t old;
        if (pthread_sigmask(SIG_SETMASK, &b->mask, &old) != 0) {
            result = -1;
            err = errno;
        } else {
            // As in the caller's thread: a signal that came already would
            // not cut the write short, and is acted on first.
            last = 0;
            if (!b->cut.load() && !signals_waiting()) {
                ssize_t w = write(b->fd, b->p, b->n);
                last = w > 0 ? (size_t)w : 0;
                err = errno;
                result = w >= 0 ? (long)w : err == EAGAIN || err == EWOULDBLOCK || err == EINTR ? 0 : -1;
            }
            pthread_sigmask(SIG_SETMASK, &old, 0);
        }
        b->result = result;
        b->err = err;
        // The byte tells: one a write, read once.
        b->ended.store(1);
        char byte = 0;
        ssize_t unused = write(b->ended_fds[1], &byte, 1);
        (void)unused;
    }
    return 0;
}

static int start_behind(behind_t *b)
{
    // SIGALRM cuts the write short (output_cut_write).
    if (write_deadline(0) != 0 || open_pipe(b->ended_fds) != 0)
        return -1;
    if (fcntl(b->ended_fds[0], F_SETFL, O_NONBLOCK) != 0 || sem_init(&b->begin, 0, 0) != 0) {
        close(b->ended_fds[0]);
        close(b->ended_fds[1]);
        return -1;
    }
    pthread_attr_t attr;
    sigset_t all, old;
    sigfillset(&all);
    int err = pthread_attr_init(&attr);
    if (err == 0) {
        // It makes one call at a time: a small stack does.
        pthread_attr_setstacksize(&attr, 64 * 1024);
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        err = pthread_create(&b->thread, &attr, write_behind_thread, 0);
        pthread_sigmask(SIG_SETMASK, &old, 0);
        pthread_attr_destroy(&attr);
    }
    if (err != 0) {
        sem_destroy(&b->begin);
        close(b->ended_fds[0]);
        close(b->ended_fds[1]);
        errno = err;
        return -1;
    }
    return 0;
}

int write_behind(const output_t *o, const char *p, size_t n, const sigset_t *write_mask)
{
    behind_t *b = &behind;
    if (b->started == 0)
        b->started = start_behind(b) == 0 ? 1 : -1;
    if (b->started < 0)
        return -1;
    b->fd = o->fd;
    b->p = p;
    b->n = n;
    b->mask = *write_mask;
    sigdelset(&b->mask, SIGALRM);
    b->cut.store(0);
    b->ended.store(0);
    return sem_post(&b->begin);
}

int write_behind_ended(long *result, int *err)
{
    behind_t *b = &behind;
    char byte;
    if (read(b->ended_fds[0], &byte, 1) != 1)
        return 0;
    b->ended.load();  // after the thread's store: its result is there
    *result = b->result;
    *err = b->err;
    return 1;
}

int output_written_fd(const output_t *o)
{
    return o->writing && o->behind ? behind.ended_fds[0] : -1;
}

void output_cut_write(output_t *o)
{
    behind_t *b = &behind;
    if (!o->writing || !o->behind)
        return;
    b->cut.store(1);
    // A signal that comes just before the write begins cuts nothing: it
    // is sent again until the write has ended.
    long long end = monotonic_ms() + 1000;
    struct pollfd ended = {b->ended_fds[0], POLLIN, 0};
    while (poll(&ended, 1, 0) == 0 && monotonic_ms() < end) {
        pthread_kill(b->thread, SIGALRM);
        poll(&ended, 1, 10);
    }
}
