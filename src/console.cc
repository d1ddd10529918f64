#include "console.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "clock.h"
#include "platform.h"
#include "signals.h"

// Where in an escape sequence the bytes a terminal took stopped. As it
// reads them, an ESC starts a sequence wherever it comes: inside a string
// (OSC, DCS and the like) it ends the string, with or without the "\" of
// ESC "\", so a string the compiler left open ends at huecap's next colour.
enum sequence_state { IN_TEXT, AFTER_ESC, IN_CSI, IN_STRING };

// A sequence cut short longer than any a link needs is not kept.
static const size_t longest_kept_sequence = 8192;

// All the console knows; the one of the process is the_console.
struct console_t {
    // Where it writes: the driver's output, handed down by the replay.
    // Until console_open, plain blocking writes to standard output.
    output_t *output;
    sigset_t write_mask;
    // The colours at the end of what is written so far, buffered or not:
    // what the next colour change is made from.
    int written_fg = -1;
    int written_bg = -1;
    // Whether any colour was asked for: a process ending at once puts the
    // normal colours back whenever there may be colour to undo.
    volatile sig_atomic_t colour_used = 0;

    // What the terminal shows now, from the bytes it took: the colours (-1
    // for its own), whether some other attribute is on (bold, from a
    // compiler's own sequences), and where in an escape sequence the bytes
    // stopped.
    int shown_fg = -1;
    int shown_bg = -1;
    int shown_other = 0;
    volatile sig_atomic_t shown_sequence = IN_TEXT;
    int escape_sent = 0;
    // How many sent bytes the sequence cut short has so far, kept in the
    // buffer so that it can be sent again whole after a stop.
    size_t sequence_length = 0;
    unsigned sgr_value = 0;
    int sgr_values[16] = {};
    size_t sgr_count = 0;

    char *out = 0;
    size_t out_cap = 0, out_used = 0, out_sent = 0;
    size_t in_flight = 0;  // the bytes of the write begun
    // Set once the exit-time flush has run: later writes (the last
    // attribute restore) must not wait in a buffer nobody will flush.
    int exiting = 0;
    int write_error = 0;

    // The turn among the runs that share the output: taken for a write,
    // and kept while a block has bytes left to send (block_left) or a line
    // is sent only in part, so that no other run's writes come into either.
    int have_turn = 0;
    size_t block_left = 0;
    int sent_ends_line = 1;

    // The colours the bytes still waiting were written after, kept while
    // stopped.
    int suspended_fg = -1;
    int suspended_bg = -1;
};

static output_t plain_output(void)
{
    output_t o;
    memset(&o, 0, sizeof o);
    o.fd = STDOUT_FILENO;
    o.lock_fd = -1;
    o.shown = 1;
    return o;
}

static output_t standard_output = plain_output();
// Also what a signal handler reaches the console by.
static console_t the_console = {&standard_output, {}};
// Whether the exit-time flush is registered, once for the process.
static int registered;

void console_open(output_t *output, const sigset_t *write_mask)
{
    console_t *con = &the_console;
    con->output = output;
    con->write_mask = *write_mask;
}

static void end_write(console_t *con);
static int move_and_grow(console_t *con, size_t from, size_t n);

void console_close(void)
{
    console_t *con = &the_console;
    end_write(con);
    free(con->out);
    *con = console_t();
    con->output = &standard_output;
}

int console_shared(void)
{
    console_t *con = &the_console;
    return output_shared(con->output);
}

int console_fd(void)
{
    console_t *con = &the_console;
    return con->output->fd;
}

int console_error(void)
{
    console_t *con = &the_console;
    return con->write_error;
}

static size_t pending(console_t *con)
{
    return con->out_used - con->out_sent;
}

size_t console_pending(void)
{
    return pending(&the_console);
}

size_t console_queued(void)
{
    console_t *con = &the_console;
    // What failed was dropped, though the write going on still reads it.
    size_t begun = con->output->writing ? con->in_flight : 0;
    return pending(con) > begun ? pending(con) - begun : 0;
}

// Drops what is waiting: it will never be read.
static void console_discard(console_t *con)
{
    con->out_used = con->out_sent = 0;
    con->sequence_length = 0;
    con->block_left = 0;
}

static void apply_sgr(console_t *con, int value)
{
    if (value == 0) {
        con->shown_fg = con->shown_bg = -1;
        con->shown_other = 0;
    } else if (value >= 30 && value <= 37) {
        con->shown_fg = pc_ansi[value - 30];
    } else if (value >= 90 && value <= 97) {
        con->shown_fg = pc_ansi[value - 90] + 8;
    } else if (value >= 40 && value <= 47) {
        con->shown_bg = pc_ansi[value - 40];
    } else if (value == 39) {
        con->shown_fg = -1;
    } else if (value == 49) {
        con->shown_bg = -1;
    } else {
        con->shown_other = 1;
    }
}

// Follows the bytes the terminal took: text is passed over at memchr's
// speed, as most of a build's output holds no escape at all.
static void follow_sent(console_t *con, const char *p, size_t n)
{
    const char *end = p + n;
    int state = con->shown_sequence;
    size_t length = con->sequence_length;
    while (p < end) {
        if (state == IN_TEXT) {
            p = (const char *)memchr(p, 0x1b, (size_t)(end - p));
            if (!p)
                break;
        }
        // A link's address is most of the bytes of huecap's sequences: it
        // is passed over as text is, to the ESC of its end (or a BEL).
        if (state == IN_STRING) {
            const char *esc = (const char *)memchr(p, 0x1b, (size_t)(end - p));
            const char *bell = (const char *)memchr(p, 0x07, (size_t)((esc ? esc : end) - p));
            const char *stop = bell ? bell : esc ? esc : end;
            size_t passed = (size_t)(stop - p);
            if (length)
                length = length + passed <= longest_kept_sequence ? length + passed : 0;
            p = stop;
            if (p == end)
                break;
        }
        unsigned char c = (unsigned char)*p++;
        switch (state) {
        case IN_TEXT:
            state = AFTER_ESC;
            con->escape_sent = 1;
            break;
        case AFTER_ESC:
            if (c == '[') {
                state = IN_CSI;
                con->sgr_value = 0;
                con->sgr_count = 0;
            } else if (c == ']' || c == 'P' || c == '_' || c == '^') {
                state = IN_STRING;
            } else if (c != 0x1b) {
                state = IN_TEXT;
            }
            break;
        case IN_CSI:
            if (c >= '0' && c <= '9') {
                con->sgr_value = con->sgr_value * 10 + (c - '0');
                if (con->sgr_value > 1000)
                    con->sgr_value = 1000;
            } else if (c == ';' || c == ':' || (c >= 0x40 && c <= 0x7e)) {
                if (con->sgr_count < sizeof con->sgr_values / sizeof *con->sgr_values)
                    con->sgr_values[con->sgr_count++] = (int)con->sgr_value;
                else
                    con->shown_other = 1;
                con->sgr_value = 0;
                if (c >= 0x40) {
                    state = IN_TEXT;
                    for (size_t k = 0; c == 'm' && k < con->sgr_count; k++)
                        apply_sgr(con, con->sgr_values[k]);
                }
            } else if (c == 0x1b) {
                state = AFTER_ESC;
            }
            break;
        case IN_STRING:
            if (c == 0x07)
                state = IN_TEXT;
            else if (c == 0x1b)
                state = AFTER_ESC;
            break;
        }
        if (state == IN_TEXT)
            length = 0;
        else if (c == 0x1b && state == AFTER_ESC)
            length = 1;
        else if (length)
            length = length < longest_kept_sequence ? length + 1 : 0;
    }
    con->shown_sequence = state;
    con->sequence_length = length;
}

// Only what follows the last reset (ESC [ 0 m or ESC [ m) needs following:
// after it the terminal shows its own colours in text, whatever came
// before, and huecap ends every line it colours so. But inside a string
// sequence (a link's address, a title) those bytes are no reset, so the
// one taken must be read outside any: past a string's end ("ESC \\"
// leaves every state for text), or from the start of the bytes when they
// start outside one, with no "ESC ]", "ESC P", "ESC _" or "ESC ^" between,
// which alone start a string. Read from the end back, ESC by ESC.
// The last ESC in [p, end), or null: by glibc's memrchr where there is
// one, which other C libraries lack.
static const char *last_escape(const char *p, const char *end)
{
#ifdef __GLIBC__
    return (const char *)memrchr(p, 0x1b, (size_t)(end - p));
#else
    while (end > p)
        if (*--end == 0x1b)
            return end;
    return 0;
#endif
}

static void track_sent(console_t *con, const char *p, size_t n)
{
    const char *end = p + n;
    const char *reset = 0, *reset_end = 0;
    const char *at = end;
    bool known = false;
    while (at > p) {
        const char *esc = last_escape(p, at);
        if (!esc)
            break;
        at = esc;
        char next = esc + 1 < end ? esc[1] : 0;
        if (next == '\\' && reset) {
            known = true;
            break;
        }
        if (next == ']' || next == 'P' || next == '_' || next == '^') {
            reset = 0;
        } else if (!reset && next == '[') {
            size_t left = (size_t)(end - esc);
            size_t length = left >= 4 && memcmp(esc, "\033[0m", 4) == 0   ? 4
                            : left >= 3 && memcmp(esc, "\033[m", 3) == 0 ? 3
                                                                          : 0;
            if (length) {
                reset = esc;
                reset_end = esc + length;
            }
        }
    }
    if (reset && (known || con->shown_sequence == IN_TEXT || con->shown_sequence == IN_CSI)) {
        con->shown_fg = con->shown_bg = -1;
        con->shown_other = 0;
        con->shown_sequence = IN_TEXT;
        con->sequence_length = 0;
        con->escape_sent = 1;
        follow_sent(con, reset_end, (size_t)(end - reset_end));
        return;
    }
    follow_sent(con, p, n);
}

// What ends a sequence cut short, then the terminal's own colours; for a
// signal handler too. Returns the length put in reset (8 bytes).
static size_t reset_bytes(console_t *con, char *reset)
{
    size_t n = 0;
    int sequence = con->shown_sequence;
    if (sequence == IN_CSI)
        reset[n++] = 'm';  // whatever it did, the reset undoes it
    else if (sequence == IN_STRING) {
        reset[n++] = '\033';
        reset[n++] = '\\';
    }
    memcpy(reset + n, "\033[0m", 4);
    return n + 4;
}

// Whether this run has the turn for its next write: it takes it, with
// wait once the run that has it gives it back.
static int turn_for_write(console_t *con, int wait, int within_ms)
{
    if (!con->have_turn)
        con->have_turn = output_take_turn(con->output, wait, &con->write_mask, within_ms);
    return con->have_turn;
}

static void give_turn_back(console_t *con)
{
    if (con->have_turn)
        output_give_turn(con->output);
    con->have_turn = 0;
}

// The turn goes back once the block is out and the last write ended a
// line, or once all is out (a line left open is shown as it stands).
static void give_turn_back_if_done(console_t *con)
{
    if (!con->output->writing && con->block_left == 0 && (con->sent_ends_line || pending(con) == 0))
        give_turn_back(con);
}

// Notes the n bytes at p that the output took.
static void note_sent(console_t *con, const char *p, size_t n)
{
    track_sent(con, p, n);
    con->sent_ends_line = p[n - 1] == '\n';
    con->block_left -= n < con->block_left ? n : con->block_left;
}

// Notes what the write begun took, once it has ended: the bytes taken in
// *taken. Returns 0 while it goes on, else 1.
static int collect(console_t *con, long *taken)
{
    long w;
    *taken = 0;
    if (!output_write_ended(con->output, &w))
        return !con->output->writing;
    if (w < 0)
        con->write_error = errno;
    if (w <= 0 || con->write_error)
        return 1;
    note_sent(con, con->out + con->out_sent, (size_t)w);
    con->out_sent += (size_t)w;
    *taken = w;
    return 1;
}

// Cuts short the write going on behind, if one waits, and notes what it
// took.
static void end_write(console_t *con)
{
    output_cut_write(con->output);
    long taken;
    collect(con, &taken);
}

// Waits for the write going on behind to end, as a write made here would
// wait: with the signals of the write mask let through, and cut short by
// one.
static void finish_write(console_t *con)
{
    long taken;
    while (!collect(con, &taken) && !signals_waiting())
        if (wait_for_descriptors(-1, -1, output_written_fd(con->output), -1, &con->write_mask) != 0)
            break;
    end_write(con);
}

static long send(console_t *con, int within_ms)
{
    long sent = 0;
    for (int writes = 0; !con->write_error; writes++) {
        long taken;
        if (!collect(con, &taken))
            break;  // the terminal still takes the last
        sent += taken;
        // Between writes behind, another run may have its turn, as between
        // the calls that make them elsewhere.
        if (taken > 0 && con->output->behind)
            give_turn_back_if_done(con);
        // Nothing was taken: no room, or a signal to act on first. And a
        // write made here that may wait is one a call: the next may wait
        // again.
        if (writes > 0 && (taken == 0 || (con->output->may_block && !con->output->behind)))
            break;
        if (con->write_error || con->out_sent == con->out_used || !turn_for_write(con, 1, within_ms))
            break;
        // Room beside the write behind for what is made ready meanwhile
        // (and a line more), that the bytes it reads need not move.
        size_t beside = console_queue_bytes + 65536;
        if (con->output->behind && beside > con->out_cap - con->out_used)
            move_and_grow(con, con->out_sent - con->sequence_length, beside);
        con->in_flight = con->out_used - con->out_sent;
        output_begin_write(con->output, con->out + con->out_sent, con->in_flight, &con->write_mask,
                           within_ms);
    }
    if (con->write_error)
        console_discard(con);
    if (con->out_sent == con->out_used && con->sequence_length == 0)
        con->out_used = con->out_sent = 0;
    give_turn_back_if_done(con);
    return con->write_error ? -1 : sent;
}

long console_send(int within_ms)
{
    return send(&the_console, within_ms);
}

static int may_move(console_t *con)
{
    return con->output->whole_lines && !con->output->may_block;
}

int console_may_move(void)
{
    return may_move(&the_console);
}

static int can_move(console_t *con)
{
    // Moved bytes pass the buffer, so nothing may wait in it.
    return may_move(con) && con->output->alone && !con->write_error && pending(con) == 0 &&
           con->sequence_length == 0;
}

int console_can_move(void)
{
    return can_move(&the_console);
}

long console_move(int in_fd, const char *bytes, size_t length)
{
    console_t *con = &the_console;
    if (!can_move(con) || !turn_for_write(con, 0, 0))
        return 0;
    long w = 0;
    // A run that came since shares the pipe: whole lines of PIPE_BUF.
    if (con->output->alone)
        w = output_move(con->output, in_fd, length);
    if (w < 0) {
        con->write_error = errno;
        console_discard(con);
    } else if (w > 0) {
        note_sent(con, bytes, (size_t)w);
    }
    give_turn_back_if_done(con);
    return w;
}

static void put(console_t *con, const char *p, size_t n);

void cwrite_now(const char *text, size_t length)
{
    console_t *con = &the_console;
    // Only where writes cannot block, and only with the turn to be had at
    // once: the replay's loop decides how long to wait for either.
    while (!con->output->may_block && !con->write_error && pending(con) == 0 &&
           con->sequence_length == 0 && length > 0 && turn_for_write(con, 0, 0)) {
        long w = output_write(con->output, text, length, &con->write_mask, 0);
        if (w < 0)
            con->write_error = errno;
        if (w <= 0)
            break;
        note_sent(con, text, (size_t)w);
        // Not in the buffer: a sequence it cuts short cannot be sent again.
        con->sequence_length = 0;
        text += w;
        length -= (size_t)w;
    }
    put(con, text, length);
    give_turn_back_if_done(con);
}

void console_block(void)
{
    console_t *con = &the_console;
    con->block_left = pending(con);
}

// What to wait on for the output to take more: the end of the write going
// on behind, or room.
static struct pollfd output_ready(const console_t *con)
{
    int written = output_written_fd(con->output);
    if (written >= 0)
        return {written, POLLIN, 0};
    return {con->output->fd, POLLOUT, 0};
}

// Sends what waits for within_ms (-1: for as long as it takes); a write
// going on behind when that has passed is cut short.
static void flush(console_t *con, int within_ms)
{
    long long end = monotonic_ms() + within_ms;
    while (!con->write_error && pending(con)) {
        int left = within_ms < 0 ? -1 : (int)(end - monotonic_ms());
        struct pollfd ready = output_ready(con);
        if ((within_ms >= 0 && left <= 0) || poll(&ready, 1, left) == 0)
            break;
        send(con, left < 0 ? 0 : left);
    }
    end_write(con);
    give_turn_back_if_done(con);
}

void console_wait_fds(int *room_fd, int *ended_fd)
{
    struct pollfd ready = output_ready(&the_console);
    *room_fd = ready.events == POLLOUT ? ready.fd : -1;
    *ended_fd = ready.events == POLLIN ? ready.fd : -1;
}

int console_write_here(void)
{
    console_t *con = &the_console;
    long taken = 0;
    if (con->output->writing) {
        output_cut_write(con->output);
        collect(con, &taken);
    }
    if (!con->output->writing)
        con->output->behind = 0;
    return taken > 0;
}

void console_flush(int within_ms)
{
    flush(&the_console, within_ms);
}

// What a run that ends early leaves, as far as the output takes it.
static const int exit_flush_ms = 1000;
// Stopping for the terminal waits no longer than a keystroke's echo for
// what is buffered, and a little longer for the reset, which the shell's
// prompt must not come before.
static const int suspend_flush_ms = 100;
static const int suspend_reset_ms = 1000;

static void flush_at_exit(void)
{
    console_t *con = &the_console;
    flush(con, exit_flush_ms);
    con->exiting = 1;
}

// In steps, not doubling: a held block is already all that is held.
static size_t room_for(size_t n)
{
    const size_t step = 65536;
    return (n + step - 1) / step * step;
}

// Moves out[from..out_used) to the start of out, with room for n more
// after it. Returns 0, or -1 when memory is short (the bytes moved all
// the same).
static int move_and_grow(console_t *con, size_t from, size_t n)
{
    if (from) {
        memmove(con->out, con->out + from, con->out_used - from);
        con->out_used -= from;
        con->out_sent -= from;
    }
    size_t cap = room_for(con->out_used + n);
    if (cap != con->out_cap) {
        char *bigger = (char *)realloc(con->out, cap);
        if (!bigger)
            return -1;
        con->out = bigger;
        con->out_cap = cap;
    }
    return 0;
}

// Keeps what is not sent yet, the start of a sequence cut short with it
// (or all of out, with keep_all), and room for n more after it.
static int make_room(console_t *con, int keep_all, size_t n)
{
    if (n <= con->out_cap - con->out_used)
        return 0;
    // The write going on behind reads the bytes where they are.
    finish_write(con);
    if (move_and_grow(con, keep_all ? 0 : con->out_sent - con->sequence_length, n) != 0) {
        con->write_error = ENOMEM;
        console_discard(con);
        return -1;
    }
    return 0;
}

__attribute__((noinline)) static void put_slow(console_t *con, const char *p, size_t n);

// Most pieces are a few bytes of a line into room already there: those
// cost a copy and nothing more.
static void put(console_t *con, const char *p, size_t n)
{
    if (registered && !con->exiting && !con->write_error && n - 1 < con->out_cap - con->out_used) {
        memcpy(con->out + con->out_used, p, n);
        con->out_used += n;
        return;
    }
    put_slow(con, p, n);
}

static void put_slow(console_t *con, const char *p, size_t n)
{
    if (!registered) {
        // Anything printf'ed before the first console write must come first.
        fflush(stdout);
        atexit(flush_at_exit);
        registered = 1;
    }
    if (con->write_error || n == 0)
        return;
    // The start of a sequence cut short stays, to be sent again.
    if (make_room(con, 0, n) != 0)
        return;
    memcpy(con->out + con->out_used, p, n);
    con->out_used += n;
    if (con->exiting)
        flush(con, exit_flush_ms);
}

// The sequences that take a terminal from its own colours to fg and bg,
// into e (16 bytes); their length.
static size_t escapes_for(int fg, int bg, char *e)
{
    size_t n = 0;
    if (fg >= 0 && fg <= 15) {
        // The bright ones are the 90s.
        const char f[5] = {'\033', '[', fg & 8 ? '9' : '3', (char)('0' + pc_ansi[fg & 7]), 'm'};
        memcpy(e, f, 5);
        n = 5;
    }
    if (bg >= 0) {
        const char b[5] = {'\033', '[', '4', (char)('0' + pc_ansi[bg & 7]), 'm'};
        memcpy(e + n, b, 5);
        n += 5;
    }
    return n;
}

static void set_colours(console_t *con, int fg, int bg)
{
    if (fg == con->written_fg && bg == con->written_bg)
        return;
    if ((fg < 0 && con->written_fg >= 0) || (bg < 0 && con->written_bg >= 0)) {
        put(con, "\033[0m", 4);
        con->written_fg = con->written_bg = -1;
    }
    char e[16];
    size_t n = escapes_for(fg != con->written_fg ? fg : -1, bg != con->written_bg ? bg : -1, e);
    put(con, e, n);
    con->written_fg = fg;
    con->written_bg = bg;
    if (con->written_fg >= 0 || con->written_bg >= 0)
        con->colour_used = 1;
}

// How long a process that ends at once waits for a terminal to take the
// reset.
static const int reset_now_ms = 1000;

void console_reset_now(void)
{
    console_t *con = &the_console;
    if (!con->colour_used)
        return;
    // The reset goes after what the terminal takes of the write going on.
    end_write(con);
    // Only what a signal handler may call. The write deadline's alarm, or
    // any other signal, can cut the write short while the terminal is
    // full; that is no reason to leave it coloured.
    char reset[8];
    size_t n = reset_bytes(con, reset), done = 0;
    long long end = monotonic_ms() + reset_now_ms;
    while (done < n) {
        int left = (int)(end - monotonic_ms());
        struct pollfd room = {con->output->fd, POLLOUT, 0};
        if (left <= 0)
            return;
        int ready = poll(&room, 1, left);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || (room.revents & POLLOUT) == 0)
            return;
        ssize_t w = write(con->output->fd, reset + done, n - done);
        // A pipe's own description never blocks: another run may fill it
        // between the poll and the write.
        if (w < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (w <= 0)
            return;
        done += (size_t)w;
    }
}

// The reset that a stop leaves behind, past what still waits: the shell's
// prompt comes next, not the rest.
static void reset_before_stop(console_t *con)
{
    char reset[8];
    size_t n = reset_bytes(con, reset);
    long long end = monotonic_ms() + suspend_reset_ms;
    size_t done = 0;
    while (done < n && !con->write_error) {
        int left = (int)(end - monotonic_ms());
        if (left <= 0)
            break;
        // Another run that has the turn gives it back before it stops too;
        // should it not soon, the reset goes out all the same, as the
        // prompt must not come up in colour.
        turn_for_write(con, 1, left < suspend_flush_ms ? left : suspend_flush_ms);
        long w = output_write(con->output, reset + done, n - done, &con->write_mask, left);
        if (w < 0)
            break;  // the next send tells
        if (w == 0) {
            struct pollfd room = {con->output->fd, POLLOUT, 0};
            poll(&room, 1, left);
        }
        done += (size_t)w;
    }
    con->shown_fg = con->shown_bg = -1;
    con->shown_other = 0;
    con->shown_sequence = IN_TEXT;
}

void console_suspend(void)
{
    console_t *con = &the_console;
    flush(con, suspend_flush_ms);
    con->suspended_fg = con->shown_fg;
    con->suspended_bg = con->shown_bg;
    // A terminal throws away what it took but has not shown yet when Ctrl-Z
    // comes, so it may show the colour of some earlier line: once colour
    // was sent at all, the reset goes out.
    int coloured = con->escape_sent || con->shown_fg >= 0 || con->shown_bg >= 0 ||
                   con->shown_other || con->shown_sequence != IN_TEXT;
    // A log gets no bytes the compiler did not write, unless they are ours.
    if (coloured && (con->colour_used || con->output->is_terminal))
        reset_before_stop(con);
    // Other runs go on while this one is stopped.
    give_turn_back(con);
}

void console_resume(void)
{
    console_t *con = &the_console;
    // A write that would not end when the stop came has moved nothing.
    if (con->output->writing)
        return;
    // The terminal shows its own colours now: the bytes still waiting get
    // theirs back in front of them, and a sequence that was cut short is
    // sent again from its start.
    char e[16];
    size_t n = escapes_for(con->suspended_fg, con->suspended_bg, e);
    size_t at = con->out_sent - con->sequence_length;
    con->sequence_length = 0;
    // What goes out again, and the colours, belong to a block still
    // being sent.
    if (con->block_left)
        con->block_left += con->out_sent - at + n;
    if (n == 0 || make_room(con, 1, n) != 0) {
        con->out_sent = at;
        return;
    }
    memmove(con->out + at + n, con->out + at, con->out_used - at);
    memcpy(con->out + at, e, n);
    con->out_used += n;
    con->out_sent = at;
}

void gettextinfo(text_info *info)
{
    // A program starts on whatever the terminal's own colours are.
    info->normattr = NORMAL_ATTRIBUTE;
}

void textcolor(int colour)
{
    console_t *con = &the_console;
    if (colour < 0 || colour > 15)
        return;
    set_colours(con, colour, con->written_bg);
}

void textattr(int attribute)
{
    console_t *con = &the_console;
    if (attribute < 0)
        set_colours(con, -1, -1);
    else
        set_colours(con, attribute & 15, (attribute >> 4) & 7);
}

void cputs(const char *text)
{
    console_t *con = &the_console;
    put(con, text, strlen(text));
}

void cwrite(const char *text, size_t length)
{
    console_t *con = &the_console;
    put(con, text, length);
}
