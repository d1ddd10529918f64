#include "console.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// What the terminal shows now; -1 stands for its default colours.
static int current_fg = -1;
static int current_bg = -1;

static char out[65536];
static size_t out_used;
static int registered;
// Set once the exit-time flush has run: later writes (the last attribute
// restore) must not wait in a buffer nobody will flush.
static int unbuffered;

static int write_error;

int write_stdout(const char *p, size_t n)
{
    while (n > 0 && !write_error) {
        ssize_t w = write(STDOUT_FILENO, p, n);
        if (w >= 0) {
            p += w;
            n -= (size_t)w;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A non-blocking output someone else set up: wait for room.
            struct pollfd room = {STDOUT_FILENO, POLLOUT, 0};
            poll(&room, 1, -1);
        } else if (errno != EINTR) {
            write_error = errno;
        }
    }
    return write_error ? -1 : 0;
}

int console_error(void)
{
    return write_error;
}

void console_flush(void)
{
    write_stdout(out, out_used);
    out_used = 0;
}

static void flush_at_exit(void)
{
    console_flush();
    unbuffered = 1;
}

static void put(const char *p, size_t n)
{
    if (!registered) {
        // Anything printf'ed before the first console write must come first.
        fflush(stdout);
        atexit(flush_at_exit);
        registered = 1;
    }
    if (unbuffered) {
        write_stdout(p, n);
        return;
    }
    if (n > sizeof out - out_used) {
        console_flush();
        if (n >= sizeof out) {
            write_stdout(p, n);
            return;
        }
    }
    memcpy(out + out_used, p, n);
    out_used += n;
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
}

void console_suspend(void)
{
    console_flush();
    if (current_fg >= 0 || current_bg >= 0)
        write_stdout("\033[0m", 4);
}

void console_resume(void)
{
    // The terminal shows its own colours now: ask for ours anew.
    int fg = current_fg, bg = current_bg;
    current_fg = current_bg = -1;
    set_colours(fg, bg);
    console_flush();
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
