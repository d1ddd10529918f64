// Text console on an ANSI terminal.
//
// Colour numbers are those of the PC text palette (0 black .. 15 white), not
// ANSI's order; the console maps them. Output is buffered in full and flushed
// when the buffer fills, by console_flush, and at exit.
#pragma once

#include <stddef.h>

enum {
    BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LIGHTGRAY,
    DARKGRAY, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN, LIGHTRED, LIGHTMAGENTA, YELLOW, WHITE
};

// The terminal's own colours, whatever they are: we cannot ask a terminal
// for them, so the normal attribute is "no colour set" rather than a number.
const int NORMAL_ATTRIBUTE = -1;

struct text_info {
    int attribute;   // current attribute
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
// Puts the terminal's own colours back at once, past the buffer, when a
// colour may be showing. Safe in a signal handler.
void console_reset_now(void);
