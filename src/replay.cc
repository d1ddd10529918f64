#include "replay.h"

#include <errno.h>
#include <string.h>

#include "clock.h"
#include "colour.h"
#include "console.h"
#include "lines.h"
#include "report.h"
#include "runner.h"
#include "stream.h"

struct replay_state {
    line_buffer lines;
    int use_colour;
    colouring_t *colouring;
    int holding;            // nothing goes out yet
    int line_open;          // part of the current line is out already
    long long open_since;   // when the line not ended yet began, or -1
};

static void blanks_for_tabs(char *p, size_t n)
{
    char *end = p + n;
    while ((p = (char *)memchr(p, '\t', (size_t)(end - p))) != 0)
        *p++ = ' ';
}

// The whole lines read so far; whether there were any.
static int replay_lines(replay_state *st)
{
    if (!st->use_colour) {
        // Unchanged runs go out as they are, a block at a time.
        char *block;
        size_t n = lines_block(&st->lines, &block);
        if (n) {
            blanks_for_tabs(block, n);
            // Most of the output of a build: sent on without a copy.
            if (st->holding)
                cwrite(block, n);
            else
                cwrite_now(block, n);
            st->line_open = 0;
        }
        return n > 0;
    }
    char *line;
    size_t length;
    int any = 0;
    while (lines_next(&st->lines, &line, &length)) {
        any = 1;
        blanks_for_tabs(line, length);
        if (st->line_open) {
            cwrite(line, length);
            cputs("\n");
            st->line_open = 0;
        } else {
            colour_line(st->colouring, line, length);
        }
    }
    return any;
}

// Writes the part of a line read so far, as it stands.
static void show_open_line(replay_state *st)
{
    char *bytes;
    size_t n = lines_partial(&st->lines, &bytes, 0);
    if (n) {
        blanks_for_tabs(bytes, n);
        cwrite(bytes, n);
        st->line_open = 1;
    }
}

// Once the writers are done: a last line without "\n" is a line too.
static void replay_last_line(replay_state *st)
{
    char *bytes;
    size_t n = lines_partial(&st->lines, &bytes, 1);
    blanks_for_tabs(bytes, n);
    if (st->use_colour && n && !st->line_open) {
        colour_line(st->colouring, bytes, n);
        return;
    }
    if (n || st->line_open) {
        cwrite(bytes, n);
        cputs("\n");
    }
}

// Takes the bytes just read.
static void replay_read(replay_state *st, long long now)
{
    if (replay_lines(st))
        st->open_since = -1;  // what is left began in these bytes
    // The rest of a shown line goes out as it comes; a line too long to
    // hold goes out as it stands, or memory would fill.
    if (st->line_open || lines_pending(&st->lines) >= replay_long_line_bytes)
        show_open_line(st);
    if (lines_pending(&st->lines) == 0)
        st->open_since = -1;
    else if (st->open_since < 0)
        st->open_since = now;
}

// Whether to read more: while holding, up to the hold's limit; after it,
// only while the output takes what was read.
static int wants_input(const replay_state *st, int fd, size_t held)
{
    if (fd < 0)
        return 0;
    return st->holding ? held < replay_hold_bytes : console_pending() < line_block_size;
}

// Reads no more: what still writes into the pipe gets SIGPIPE or EPIPE.
static void stop_reading(int *fd)
{
    if (*fd >= 0)
        stream_close(*fd);
    *fd = -1;
}

static int earliest(int timeout, long long due, long long now)
{
    int in = due > now ? (int)(due - now) : 0;
    return timeout < 0 || in < timeout ? in : timeout;
}

void replay_live(const replay_run *run, replay_outcome *outcome)
{
    memset(outcome, 0, sizeof *outcome);
    replay_state st;
    memset(&st, 0, sizeof st);
    if (lines_open(&st.lines) != 0)
        die("Out of memory!");
    st.use_colour = stdout_wants_colour();
    st.colouring = run->colouring;
    st.open_since = -1;
    signal_state *signals = run->signals;

    int fd = run->pipe_fd;      // -1 once no more is read
    int child_done = 0;
    int at_end = 0;             // the last line and the normal colour are out
    st.holding = run->hold;
    size_t held = 0;
    size_t read_after_stop = 0;
    long long start = monotonic_ms();
    long long last_progress = start;
    int progress = 0;

    for (;;) {
        act_on_signals(signals, child_done ? 0 : run->child);  // its id may be another's once reaped
        // While output flows, its end is what matters; the compiler is
        // looked at when there is a pause.
        if (!child_done && (!progress || fd < 0))
            child_done = command_ended(run->child, &outcome->status, &outcome->ended_by);
        long long now = monotonic_ms();
        // Asked to stop, with the compiler gone: what the pipe holds now
        // is shown, but writers left behind are not waited for.
        int stopping = signals->stop_signal && child_done;
        progress = 0;
        int drained = fd < 0;   // all the pipe held is read

        if (wants_input(&st, fd, held)) {
            size_t room;
            char *space = lines_space(&st.lines, &room);
            if (!space)
                die("Out of memory!");
            long n = stream_read(fd, space, room);
            drained = n <= 0;
            if (n > 0) {
                lines_added(&st.lines, (size_t)n);
                held += (size_t)n;
                replay_read(&st, now);
                progress = 1;
                if (stopping)
                    read_after_stop += (size_t)n;
            }
            if (n == 0 || (stopping && (n < 0 || read_after_stop >= replay_hold_bytes)))
                stop_reading(&fd);
        } else if (stopping) {
            stop_reading(&fd);  // the output takes nothing more in any case
        }

        if (st.holding && (child_done || fd < 0 || now - start >= replay_hold_ms ||
                        held >= replay_hold_bytes))
            st.holding = 0;
        // Open only if the rest is not already waiting in the pipe.
        if (!st.holding && drained && st.open_since >= 0 &&
            now - st.open_since >= replay_open_line_ms) {
            show_open_line(&st);
            st.open_since = -1;
        }
        if (fd < 0 && child_done && !at_end) {
            replay_last_line(&st);
            restore_text_colour();
            at_end = 1;
        }

        // Asked to stop, a write that waits must come back to look at the
        // compiler, and once it has ended must give up in time.
        int within = stopping ? earliest(-1, last_progress + replay_stop_grace_ms, now)
                     : signals->stop_signal ? replay_stop_check_ms : 0;
        if (!st.holding && console_pending() && (!stopping || within > 0) &&
            console_send(within) > 0)
            progress = 1;
        if (console_error() == EPIPE && !outcome->reader_gone) {
            // As at the end of any pipe.
            outcome->reader_gone = 1;
            stop_reading(&fd);
        }
        if (progress)
            last_progress = now;

        if (child_done && fd < 0 && (console_pending() == 0 || outcome->reader_gone))
            break;
        if (stopping && at_end && now - last_progress >= replay_stop_grace_ms)
            break;
        if (progress || signals_waiting())
            continue;

        int timeout = -1;
        if (st.holding)
            timeout = earliest(timeout, start + replay_hold_ms, now);
        else if (st.open_since >= 0)
            timeout = earliest(timeout, st.open_since + replay_open_line_ms, now);
        if (stopping)
            timeout = earliest(timeout, last_progress + replay_stop_grace_ms, now);
        int read_fd = wants_input(&st, fd, held) ? fd : -1;
        int write_fd = !st.holding && console_pending() ? console_fd() : -1;
        stream_wait(read_fd, write_fd, timeout, &signals->wait_mask);
    }
    stop_reading(&fd);
    lines_close(&st.lines);
    // A reader that went away is no failure to report, whenever it went.
    int err = console_error();
    outcome->write_error = err == EPIPE ? 0 : err;
}
