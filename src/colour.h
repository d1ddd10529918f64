// The kinds of line a compiler writes, and their colours on the console.
#pragma once

#include <stddef.h>

// Colour numbers of the PC text palette, one per kind of line.
struct colours_t {
    int info;
    int warning;
    int error;
    int make;
};
extern colours_t colours;

enum line_kind { LINE_PLAIN, LINE_INFO, LINE_WARNING, LINE_ERROR, LINE_MAKE };

// The kind of one line of compiler output (without its newline).
line_kind classify_line(const char *line);
// The colour slot for a kind, or -1 for a line that keeps the normal colour.
int kind_colour(line_kind kind);

// Writes one line (without its newline) in the colour of its kind, then
// the normal colour and the line end.
void colour_line(const char *line, size_t length);
void save_text_colour(void);
void restore_text_colour(void);
