#include "console.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "clock.h"

// What the terminal shows now; -1 stands for its default colours.
static int current_fg = -1;
static int current_bg = -1;
// Whether any colour was asked for: what of it reached the terminal is not
// known, so a process ending at once puts the normal colours back whenever
// there may be colour to undo.
static volatile sig_atomic_t colour_used;

static char *out;
static size_t out_cap, out_used, out_sent;
static int registered;
// Set once the exit-time flush has run: later writes (the last attribute
// restore) must not wait in a buffer nobody will flush.
static int exiting;
static int write_error;

// Until console_open, plain blocking writes to standard output.
static output_t output = {STDOUT_FILENO, 0, 0};
static sigset_t write_mask;

void console_open(const output_t *o, const sigset_t *mask)
{
    output = *o;
    write_mask = *mask;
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
}

long console_send(int within_ms)
{
    long sent = 0;
    while (!write_error && out_sent < out_used) {
        long w = output_write(&output, out + out_sent, out_used - out_sent, &write_mask, within_ms);
        if (w < 0)
            write_error = errno;
        if (w <= 0)
            break;
        out_sent += (size_t)w;
        sent += w;
        // A terminal takes one write at a time: the next may wait again.
        if (output.may_block)
            break;
    }
    if (write_error)
        console_discard();
    if (out_sent == out_used)
        out_used = out_sent = 0;
    return write_error ? -1 : sent;
}

static void put(const char *p, size_t n);

void cwrite_now(const char *text, size_t length)
{
    // Only where writes cannot block: the replay's loop decides how long to
    // wait on one that can.
    while (!output.may_block && !write_error && console_pending() == 0 && length > 0) {
        long w = output_write(&output, text, length, &write_mask, 0);
        if (w < 0)
            write_error = errno;
        if (w <= 0)
            break;
        text += w;
        length -= (size_t)w;
    }
    put(text, length);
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
// Stopping for the terminal waits no longer than a keystroke's echo.
static const int suspend_flush_ms = 100;

static void flush_at_exit(void)
{
    console_flush(exit_flush_ms);
    exiting = 1;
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
    if (n > out_cap - out_used) {
        if (out_sent) {
            memmove(out, out + out_sent, out_used - out_sent);
            out_used -= out_sent;
            out_sent = 0;
        }
        // In steps, not doubling: a held block is already all that is
        // held.
        const size_t step = 65536;
        size_t cap = (out_used + n + step - 1) / step * step;
        if (cap != out_cap) {
            char *bigger = (char *)realloc(out, cap);
            if (!bigger) {
                write_error = ENOMEM;
                console_discard();
                return;
            }
            out = bigger;
            out_cap = cap;
        }
    }
    memcpy(out + out_used, p, n);
    out_used += n;
    if (exiting)
        console_flush(exit_flush_ms);
}

// ANSI digit for PC colour n mod 8: the PC palette orders blue-green-red,
// ANSI red-green-blue.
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

static void set_colours(int fg, int bg)
{
    if (fg == current_fg && bg == current_bg)
        return;
    if ((fg < 0 && current_fg >= 0) || (bg < 0 && current_bg >= 0)) {
        put("\033[0m", 4);
        current_fg = current_bg = -1;
    }
    if (fg != current_fg) {
        const char *e = colour_escape(fg);
        put(e, strlen(e));
        current_fg = fg;
    }
    if (bg != current_bg) {
        char e[8] = {'\033', '[', '4', ansi_digit[bg & 7], 'm', 0};
        put(e, 5);
        current_bg = bg;
    }
    if (current_fg >= 0 || current_bg >= 0)
        colour_used = 1;
}

void console_reset_now(void)
{
    if (colour_used) {
        ssize_t w = write(STDOUT_FILENO, "\033[0m", 4);
        (void)w;  // nothing more can be done about it
    }
}

void console_suspend(void)
{
    if (current_fg >= 0 || current_bg >= 0)
        put("\033[0m", 4);
    console_flush(suspend_flush_ms);
}

void console_resume(void)
{
    // The terminal shows its own colours now: ask for ours anew, after
    // whatever is still waiting.
    int fg = current_fg, bg = current_bg;
    current_fg = current_bg = -1;
    set_colours(fg, bg);
}

static int set(const char *value)
{
    return value && *value;
}

int colour_wanted(int is_terminal, const char *term, const char *no_color,
                  const char *clicolor_force)
{
    if (set(no_color))
        return 0;
    // CLICOLOR_FORCE=0 is the usual way to say "do not force".
    if (set(clicolor_force) && strcmp(clicolor_force, "0") != 0)
        return 1;
    return is_terminal && set(term) && strcmp(term, "dumb") != 0;
}

int stdout_wants_colour(void)
{
    return colour_wanted(isatty(STDOUT_FILENO), getenv("TERM"), getenv("NO_COLOR"),
                         getenv("CLICOLOR_FORCE"));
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
    set_colours(colour, current_bg);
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
