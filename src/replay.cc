#include "replay.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "capture.h"
#include "clock.h"
#include "colour.h"
#include "console.h"
#include "report.h"
#include "runner.h"
#include "signals.h"

// How much to read in one go before looking at signals and the child.
static const long read_budget = 16 * (long)capture_block_size;

struct replay_state {
    capture_reader capture;
    int use_colour;
    int line_open;   // part of the current line is out already
};

static void blanks_for_tabs(char *p, size_t n)
{
    char *end = p + n;
    while ((p = (char *)memchr(p, '\t', (size_t)(end - p))) != 0)
        *p++ = ' ';
}

static void write_out(const replay_state *st, const char *p, size_t n)
{
    if (st->use_colour)
        cwrite(p, n);
    else
        write_stdout(p, n);
}

// The whole lines read so far.
static void replay_lines(replay_state *st)
{
    if (!st->use_colour) {
        // Unchanged runs go out as they are, a block at a time.
        char *block;
        size_t n = capture_lines(&st->capture, &block);
        if (n) {
            blanks_for_tabs(block, n);
            write_stdout(block, n);
            st->line_open = 0;
        }
        return;
    }
    char *line;
    size_t length;
    while (capture_line(&st->capture, &line, &length)) {
        blanks_for_tabs(line, length);
        if (st->line_open) {
            cwrite(line, length);
            cputs("\n");
            st->line_open = 0;
        } else {
            colour_line(line, length);
        }
    }
}

// Writes the part of a line read so far, as it stands.
static void show_open_line(replay_state *st)
{
    char *bytes;
    size_t n = capture_partial(&st->capture, &bytes, 0);
    if (n) {
        blanks_for_tabs(bytes, n);
        write_out(st, bytes, n);
        st->line_open = 1;
    }
}

// Once the writer is done: a last line without "\n" is a line too.
static void replay_last_line(replay_state *st)
{
    char *bytes;
    size_t n = capture_partial(&st->capture, &bytes, 1);
    blanks_for_tabs(bytes, n);
    if (st->use_colour && n && !st->line_open) {
        colour_line(bytes, n);
        return;
    }
    if (n || st->line_open) {
        write_out(st, bytes, n);
        write_out(st, "\n", 1);
    }
}

// Reads and replays what the capture holds now, up to the budget. Returns
// the number of bytes read.
static long replay_available(replay_state *st)
{
    long got = 0, n;
    while (got < read_budget && (n = capture_fill(&st->capture)) > 0) {
        got += n;
        replay_lines(st);
        // The rest of a shown line goes out as it comes; a line too long to
        // hold goes out as it stands, or memory and disk would fill.
        if (st->line_open || capture_pending(&st->capture) >= replay_long_line_bytes)
            show_open_line(st);
    }
    capture_keep_small(&st->capture);
    return got;
}

void replay_live(int capture_fd, pid_t child, replay_outcome *outcome)
{
    memset(outcome, 0, sizeof *outcome);
    replay_state st;
    memset(&st, 0, sizeof st);
    st.use_colour = stdout_wants_colour();
    int readable = capture_open(&st.capture, capture_fd) == 0;
    if (!readable) {
        perror(program_name);
        warn("Unable to read the capture!");
    }
    // No watch during the hold: most compiles end within it, and a watch
    // costs its process some milliseconds at exit. The hold looks at the
    // capture's size at each tick instead.
    int watch = -1;
    long long start = monotonic_ms();
    long long last_growth = start;
    int holding = 1;
    int child_done = 0;
    if (readable)
        capture_keep_small(&st.capture);

    for (;;) {
        act_on_signals(child_done ? 0 : child);  // its id may be another's once reaped
        if (!child_done)
            child_done = command_ended(child, &outcome->status, &outcome->ended_by);
        long long now = monotonic_ms();
        if (holding && (child_done || now - start >= replay_hold_ms ||
                        capture_size(capture_fd) > replay_hold_bytes)) {
            holding = 0;
            if (!child_done)
                watch = capture_watch(capture_fd);
        }

        int timeout = -1;
        if (holding) {
            timeout = (int)(start + replay_hold_ms - now);
        } else if (readable) {
            // Reading after seeing the child's end: all it wrote is there.
            long got = replay_available(&st);
            if (console_error() == EPIPE)
                break;
            if (got > 0)
                last_growth = now;
            if (got >= read_budget) {
                timeout = 0;
            } else if (child_done) {
                replay_last_line(&st);
                break;
            } else if (capture_pending(&st.capture) > 0) {
                long long open_for = now - last_growth;
                if (open_for >= replay_open_line_ms)
                    show_open_line(&st);
                else
                    timeout = (int)(replay_open_line_ms - open_for);
            }
        } else if (child_done) {
            break;
        }
        // Whatever is replayed reaches the terminal before any wait.
        console_flush();
        capture_wait(watch, timeout);
    }
    console_flush();
    if (readable) {
        outcome->capture_full = st.capture.full;
        capture_close(&st.capture);
    }
    // A reader that went away is no failure to report, whenever it went.
    int err = console_error();
    outcome->reader_gone = err == EPIPE;
    outcome->write_error = err == EPIPE ? 0 : err;
    outcome->running = !child_done;
}
