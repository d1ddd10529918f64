// Text console on an ANSI terminal.
//
// Colour numbers are those of the PC text palette (0 black .. 15 white), not
// ANSI's order; the console maps them. Output is buffered in full and flushed
// when the buffer fills, by console_flush, and at exit.
//
// A write that fails ends all writing: what follows is dropped, and
// console_error() tells why. A non-blocking standard output that is full
// is waited for, not taken as a failure.
#pragma once

#include <stddef.h>

enum {
    BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LIGHTGRAY,
    DARKGRAY, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN, LIGHTRED, LIGHTMAGENTA, YELLOW, WHITE
};

// The terminal's own colours, whatever they are: we cannot ask a terminal
// for them, so the normal attribute is "no colour set" rather than a number.
const int NORMAL_ATTRIBUTE = -1;

// Whether to write colour, as Unix tools agree: a non-empty NO_COLOR says
// no; else a CLICOLOR_FORCE that is neither empty nor 0 says yes, terminal
// or not (ninja and
// make's output sync hand every command a pipe); else only a terminal whose
// TERM is set and not "dumb" gets colour.
int colour_wanted(int is_terminal, const char *term, const char *no_color,
                  const char *clicolor_force);
// The same for standard output and this process's environment.
int stdout_wants_colour(void);

struct text_info {
    int normattr;    // attribute the screen had when the program started
};

void gettextinfo(text_info *info);
// Sets the foreground colour, keeping the background.
void textcolor(int colour);
// Sets the whole attribute: background in bits 4-6, foreground in bits 0-3,
// or NORMAL_ATTRIBUTE.
void textattr(int attribute);
// Writes text at the cursor in the current attribute; cwrite takes bytes,
// NULs included.
void cputs(const char *text);
void cwrite(const char *text, size_t length);
void console_flush(void);
// Writes bytes straight to standard output, past the buffer. Returns 0,
// or -1 when standard output fails.
int write_stdout(const char *p, size_t n);
// The errno of the write that failed, or 0.
int console_error(void);
// Before the process stops: what is buffered goes out, then the
// terminal's own colours. console_resume shows the colour again.
void console_suspend(void);
void console_resume(void);
