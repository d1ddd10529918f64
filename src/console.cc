#include "console.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "clock.h"

// The colours at the end of what is written so far, buffered or not: what
// the next colour change is made from.
static int written_fg = -1;
static int written_bg = -1;
// Whether any colour was asked for: a process ending at once puts the
// normal colours back whenever there may be colour to undo.
static volatile sig_atomic_t colour_used;

// What the terminal shows now, from the bytes it took: the colours (-1
// for its own), whether some other attribute is on (bold, from a
// compiler's own sequences), and where in an escape sequence the bytes
// stopped.
enum sequence_state { IN_TEXT, AFTER_ESC, IN_CSI, IN_STRING, IN_STRING_ESC };
static int shown_fg = -1;
static int shown_bg = -1;
static int shown_other;
static volatile sig_atomic_t shown_sequence = IN_TEXT;
static int escape_sent;
// How many sent bytes the sequence cut short has so far, kept in the
// buffer so that it can be sent again whole after a stop; a sequence longer
// than any a link needs is not kept.
static size_t sequence_length;
static const size_t longest_kept_sequence = 8192;
static unsigned sgr_value;
static int sgr_values[16];
static size_t sgr_count;

static char *out;
static size_t out_cap, out_used, out_sent;
static int registered;
// Set once the exit-time flush has run: later writes (the last attribute
// restore) must not wait in a buffer nobody will flush.
static int exiting;
static int write_error;

// Until console_open, plain blocking writes to standard output.
static output_t output = {STDOUT_FILENO, 0, 0, -1, 0, 1, 0, 0, 0};
static sigset_t write_mask;

// The turn among the runs that share the output: taken for a write, and
// kept while a block has bytes left to send (block_left) or a line is
// sent only in part, so that no other run's writes come into either.
static int have_turn;
static size_t block_left;
static int sent_ends_line = 1;

void console_open(const output_t *o, const sigset_t *mask)
{
    output = *o;
    write_mask = *mask;
}

int console_shared(void)
{
    return output_shared(&output);
}

int console_fd(void)
{
    return output.fd;
}

int console_error(void)
{
    return write_error;
}

size_t console_pending(void)
{
    return out_used - out_sent;
}

// Drops what is waiting: it will never be read.
static void console_discard(void)
{
    out_used = out_sent = 0;
    sequence_length = 0;
    block_left = 0;
}

// PC colour for the ANSI digit d: the PC palette orders blue-green-red,
// ANSI red-green-blue.
static const int pc_colour[8] = {BLACK, RED, GREEN, BROWN, BLUE, MAGENTA, CYAN, LIGHTGRAY};

static void apply_sgr(int value)
{
    if (value == 0) {
        shown_fg = shown_bg = -1;
        shown_other = 0;
    } else if (value >= 30 && value <= 37) {
        shown_fg = pc_colour[value - 30];
    } else if (value >= 90 && value <= 97) {
        shown_fg = pc_colour[value - 90] + 8;
    } else if (value >= 40 && value <= 47) {
        shown_bg = pc_colour[value - 40];
    } else if (value == 39) {
        shown_fg = -1;
    } else if (value == 49) {
        shown_bg = -1;
    } else {
        shown_other = 1;
    }
}

// Follows the bytes the terminal took: text is passed over at memchr's
// speed, as most of a build's output holds no escape at all.
static void follow_sent(const char *p, size_t n)
{
    const char *end = p + n;
    int state = shown_sequence;
    size_t length = sequence_length;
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
            escape_sent = 1;
            break;
        case AFTER_ESC:
            if (c == '[') {
                state = IN_CSI;
                sgr_value = 0;
                sgr_count = 0;
            } else if (c == ']' || c == 'P' || c == '_' || c == '^') {
                state = IN_STRING;
            } else if (c != 0x1b) {
                state = IN_TEXT;
            }
            break;
        case IN_CSI:
            if (c >= '0' && c <= '9') {
                sgr_value = sgr_value * 10 + (c - '0');
                if (sgr_value > 1000)
                    sgr_value = 1000;
            } else if (c == ';' || c == ':' || (c >= 0x40 && c <= 0x7e)) {
                if (sgr_count < sizeof sgr_values / sizeof *sgr_values)
                    sgr_values[sgr_count++] = (int)sgr_value;
                else
                    shown_other = 1;
                sgr_value = 0;
                if (c >= 0x40) {
                    state = IN_TEXT;
                    for (size_t k = 0; c == 'm' && k < sgr_count; k++)
                        apply_sgr(sgr_values[k]);
                }
            } else if (c == 0x1b) {
                state = AFTER_ESC;
            }
            break;
        case IN_STRING:
            if (c == 0x07)
                state = IN_TEXT;
            else if (c == 0x1b)
                state = IN_STRING_ESC;
            break;
        case IN_STRING_ESC:
            state = c == '\\' ? IN_TEXT : c == 0x1b ? IN_STRING_ESC : IN_STRING;
            break;
        }
        if (state == IN_TEXT)
            length = 0;
        else if (c == 0x1b && state == AFTER_ESC)
            length = 1;
        else if (length)
            length = length < longest_kept_sequence ? length + 1 : 0;
    }
    shown_sequence = state;
    sequence_length = length;
}

// Only what follows the last reset (ESC [ 0 m or ESC [ m) needs following:
// after it the terminal shows its own colours in text, whatever came
// before, and huecap ends every line it colours so. But inside a string
// sequence (a link's address, a title) those bytes are no reset, so the
// one taken must be read outside any: past a string's end ("ESC \\"
// leaves every state for text), or from the start of the bytes when they
// start outside one, with no "ESC ]", "ESC P", "ESC _" or "ESC ^" between,
// which alone start a string. Read from the end back, ESC by ESC.
static void track_sent(const char *p, size_t n)
{
    const char *end = p + n;
    const char *reset = 0, *reset_end = 0;
    const char *at = end;
    bool known = false;
    while (at > p) {
        const char *esc = (const char *)memrchr(p, 0x1b, (size_t)(at - p));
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
    if (reset && (known || shown_sequence == IN_TEXT || shown_sequence == IN_CSI)) {
        shown_fg = shown_bg = -1;
        shown_other = 0;
        shown_sequence = IN_TEXT;
        sequence_length = 0;
        escape_sent = 1;
        follow_sent(reset_end, (size_t)(end - reset_end));
        return;
    }
    follow_sent(p, n);
}

// What ends a sequence cut short, then the terminal's own colours; for a
// signal handler too. Returns the length put in reset (8 bytes).
static size_t reset_bytes(char *reset)
{
    size_t n = 0;
    int sequence = shown_sequence;
    if (sequence == IN_CSI)
        reset[n++] = 'm';  // whatever it did, the reset undoes it
    else if (sequence == IN_STRING || sequence == IN_STRING_ESC) {
        reset[n++] = '\033';
        reset[n++] = '\\';
    }
    memcpy(reset + n, "\033[0m", 4);
    return n + 4;
}

// Whether this run has the turn for its next write: it takes it, with
// wait once the run that has it gives it back.
static int turn_for_write(int wait, int within_ms)
{
    if (!have_turn)
        have_turn = output_take_turn(&output, wait, &write_mask, within_ms);
    return have_turn;
}

static void give_turn_back(void)
{
    if (have_turn)
        output_give_turn(&output);
    have_turn = 0;
}

// The turn goes back once the block is out and the last write ended a
// line, or once all is out (a line left open is shown as it stands).
static void give_turn_back_if_done(void)
{
    if (block_left == 0 && (sent_ends_line || console_pending() == 0))
        give_turn_back();
}

// Notes the n bytes at p that the output took.
static void note_sent(const char *p, size_t n)
{
    track_sent(p, n);
    sent_ends_line = p[n - 1] == '\n';
    block_left -= n < block_left ? n : block_left;
}

long console_send(int within_ms)
{
    long sent = 0;
    while (!write_error && out_sent < out_used && turn_for_write(1, within_ms)) {
        long w = output_write(&output, out + out_sent, out_used - out_sent, &write_mask, within_ms);
        if (w < 0)
            write_error = errno;
        if (w <= 0)
            break;
        note_sent(out + out_sent, (size_t)w);
        out_sent += (size_t)w;
        sent += w;
        // A terminal takes one write at a time: the next may wait again.
        if (output.may_block)
            break;
    }
    if (write_error)
        console_discard();
    if (out_sent == out_used && sequence_length == 0)
        out_used = out_sent = 0;
    give_turn_back_if_done();
    return write_error ? -1 : sent;
}

static void put(const char *p, size_t n);

void cwrite_now(const char *text, size_t length)
{
    // Only where writes cannot block, and only with the turn to be had at
    // once: the replay's loop decides how long to wait for either.
    while (!output.may_block && !write_error && console_pending() == 0 && sequence_length == 0 &&
           length > 0 && turn_for_write(0, 0)) {
        long w = output_write(&output, text, length, &write_mask, 0);
        if (w < 0)
            write_error = errno;
        if (w <= 0)
            break;
        note_sent(text, (size_t)w);
        // Not in the buffer: a sequence it cuts short cannot be sent again.
        sequence_length = 0;
        text += w;
        length -= (size_t)w;
    }
    put(text, length);
    give_turn_back_if_done();
}

void console_block(void)
{
    block_left = console_pending();
}

void console_flush(int within_ms)
{
    long long end = monotonic_ms() + within_ms;
    while (!write_error && console_pending()) {
        int left = within_ms < 0 ? -1 : (int)(end - monotonic_ms());
        if (within_ms >= 0 && left <= 0)
            return;
        struct pollfd room = {output.fd, POLLOUT, 0};
        if (poll(&room, 1, left) == 0)
            return;
        console_send(left < 0 ? 0 : left);
    }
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
    console_flush(exit_flush_ms);
    exiting = 1;
}

// Keeps out[from..out_used) and room for n more after it.
static int make_room(size_t from, size_t n)
{
    if (n <= out_cap - out_used)
        return 0;
    if (from) {
        memmove(out, out + from, out_used - from);
        out_used -= from;
        out_sent -= from;
    }
    // In steps, not doubling: a held block is already all that is held.
    const size_t step = 65536;
    size_t cap = (out_used + n + step - 1) / step * step;
    if (cap != out_cap) {
        char *bigger = (char *)realloc(out, cap);
        if (!bigger) {
            write_error = ENOMEM;
            console_discard();
            return -1;
        }
        out = bigger;
        out_cap = cap;
    }
    return 0;
}

static void put(const char *p, size_t n)
{
    if (!registered) {
        // Anything printf'ed before the first console write must come first.
        fflush(stdout);
        atexit(flush_at_exit);
        registered = 1;
    }
    if (write_error || n == 0)
        return;
    // The start of a sequence cut short stays, to be sent again.
    if (make_room(out_sent - sequence_length, n) != 0)
        return;
    memcpy(out + out_used, p, n);
    out_used += n;
    if (exiting)
        console_flush(exit_flush_ms);
}

// ANSI digit for PC colour n mod 8.
static const char ansi_digit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

static const char *const fg_escape[16] = {
    "\033[30m", "\033[34m", "\033[32m", "\033[36m", "\033[31m", "\033[35m", "\033[33m", "\033[37m",
    "\033[90m", "\033[94m", "\033[92m", "\033[96m", "\033[91m", "\033[95m", "\033[93m", "\033[97m",
};

static const char *colour_escape(int colour)
{
    if (colour < 0 || colour > 15)
        return "";
    return fg_escape[colour];
}

// The sequences that take a terminal from its own colours to fg and bg,
// into e (16 bytes); their length.
static size_t escapes_for(int fg, int bg, char *e)
{
    size_t n = 0;
    if (fg >= 0) {
        const char *f = colour_escape(fg);
        memcpy(e, f, strlen(f));
        n = strlen(f);
    }
    if (bg >= 0) {
        const char b[5] = {'\033', '[', '4', ansi_digit[bg & 7], 'm'};
        memcpy(e + n, b, 5);
        n += 5;
    }
    return n;
}

static void set_colours(int fg, int bg)
{
    if (fg == written_fg && bg == written_bg)
        return;
    if ((fg < 0 && written_fg >= 0) || (bg < 0 && written_bg >= 0)) {
        put("\033[0m", 4);
        written_fg = written_bg = -1;
    }
    char e[16];
    size_t n = escapes_for(fg != written_fg ? fg : -1, bg != written_bg ? bg : -1, e);
    put(e, n);
    written_fg = fg;
    written_bg = bg;
    if (written_fg >= 0 || written_bg >= 0)
        colour_used = 1;
}

// How long a process that ends at once waits for a terminal to take the
// reset.
static const int reset_now_ms = 1000;

void console_reset_now(void)
{
    if (!colour_used)
        return;
    // Only what a signal handler may call. The write deadline's alarm, or
    // any other signal, can cut the write short while the terminal is
    // full; that is no reason to leave it coloured.
    char reset[8];
    size_t n = reset_bytes(reset), done = 0;
    long long end = monotonic_ms() + reset_now_ms;
    while (done < n) {
        int left = (int)(end - monotonic_ms());
        struct pollfd room = {STDOUT_FILENO, POLLOUT, 0};
        if (left <= 0)
            return;
        int ready = poll(&room, 1, left);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || (room.revents & POLLOUT) == 0)
            return;
        ssize_t w = write(STDOUT_FILENO, reset + done, n - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return;
        done += (size_t)w;
    }
}

// The colours the bytes still waiting were written after, kept while
// stopped.
static int suspended_fg = -1;
static int suspended_bg = -1;

// The reset that a stop leaves behind, past what still waits: the shell's
// prompt comes next, not the rest.
static void reset_before_stop(void)
{
    char reset[8];
    size_t n = reset_bytes(reset);
    long long end = monotonic_ms() + suspend_reset_ms;
    size_t done = 0;
    while (done < n && !write_error) {
        int left = (int)(end - monotonic_ms());
        if (left <= 0)
            break;
        // Another run that has the turn gives it back before it stops too;
        // should it not soon, the reset goes out all the same, as the
        // prompt must not come up in colour.
        turn_for_write(1, left < suspend_flush_ms ? left : suspend_flush_ms);
        long w = output_write(&output, reset + done, n - done, &write_mask, left);
        if (w < 0)
            break;  // the next send tells
        if (w == 0) {
            struct pollfd room = {output.fd, POLLOUT, 0};
            poll(&room, 1, left);
        }
        done += (size_t)w;
    }
    shown_fg = shown_bg = -1;
    shown_other = 0;
    shown_sequence = IN_TEXT;
}

void console_suspend(void)
{
    console_flush(suspend_flush_ms);
    suspended_fg = shown_fg;
    suspended_bg = shown_bg;
    // A terminal throws away what it took but has not shown yet when Ctrl-Z
    // comes, so it may show the colour of some earlier line: once colour
    // was sent at all, the reset goes out.
    int coloured = escape_sent || shown_fg >= 0 || shown_bg >= 0 || shown_other ||
                   shown_sequence != IN_TEXT;
    // A log gets no bytes the compiler did not write, unless they are ours.
    if (coloured && (colour_used || isatty(output.fd)))
        reset_before_stop();
    // Other runs go on while this one is stopped.
    give_turn_back();
}

void console_resume(void)
{
    // The terminal shows its own colours now: the bytes still waiting get
    // theirs back in front of them, and a sequence that was cut short is
    // sent again from its start.
    char e[16];
    size_t n = escapes_for(suspended_fg, suspended_bg, e);
    size_t at = out_sent - sequence_length;
    sequence_length = 0;
    // What goes out again, and the colours, belong to a block still
    // being sent.
    if (block_left)
        block_left += out_sent - at + n;
    if (n == 0 || make_room(0, n) != 0) {
        out_sent = at;
        return;
    }
    memmove(out + at + n, out + at, out_used - at);
    memcpy(out + at, e, n);
    out_used += n;
    out_sent = at;
}

static int set(const char *value)
{
    return value && *value;
}

int colour_wanted(int is_terminal, const char *term, const char *no_color,
                  const char *clicolor_force, const char *make_termout)
{
    if (set(no_color))
        return 0;
    // CLICOLOR_FORCE=0 is the usual way to say "do not force".
    if (set(clicolor_force) && strcmp(clicolor_force, "0") != 0)
        return 1;
    return (is_terminal || set(make_termout)) && set(term) && strcmp(term, "dumb") != 0;
}

// MAKE_TERMOUT when standard output is make's own unlinked file for a
// terminal, else null.
static const char *make_termout_for_stdout(void)
{
    const char *make_termout = getenv("MAKE_TERMOUT");
    struct stat st;
    if (!set(make_termout) || fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_nlink != 0)
        return 0;
    return make_termout;
}

int stdout_wants_colour(void)
{
    return colour_wanted(isatty(STDOUT_FILENO), getenv("TERM"), getenv("NO_COLOR"),
                         getenv("CLICOLOR_FORCE"), make_termout_for_stdout());
}

int stdout_takes_links(void)
{
    const char *term = getenv("TERM");
    return (isatty(STDOUT_FILENO) || make_termout_for_stdout() != 0) && set(term) &&
           strcmp(term, "dumb") != 0;
}

void gettextinfo(text_info *info)
{
    // A program starts on whatever the terminal's own colours are.
    info->normattr = NORMAL_ATTRIBUTE;
}

void textcolor(int colour)
{
    if (colour < 0 || colour > 15)
        return;
    set_colours(colour, written_bg);
}

void textattr(int attribute)
{
    if (attribute < 0)
        set_colours(-1, -1);
    else
        set_colours(attribute & 15, (attribute >> 4) & 7);
}

void cputs(const char *text)
{
    put(text, strlen(text));
}

void cwrite(const char *text, size_t length)
{
    put(text, length);
}
