// The kinds of line a compiler writes, and their colours on the console.
#pragma once

#include <stddef.h>

#include "pattern.h"

// Colour numbers of the PC text palette, one per kind of line.
struct colours_t {
    int info;
    int warning;
    int error;
    int make;
    int note;
};
extern colours_t colours;

// LINE_COLOURED: the compiler coloured the line itself; it goes out as it
// came, so that its colours and huecap's never mix on one line.
enum line_kind {
    LINE_PLAIN, LINE_INFO, LINE_WARNING, LINE_ERROR, LINE_MAKE, LINE_NOTE, LINE_COLOURED
};

// The kind of one line of compiler output (without its newline) by the
// built-in rules alone.
line_kind classify_line(const char *line);

// A kind of line of the user's own: the lines that pattern matches.
struct own_kind {
    line_kind kind;
    line_pattern pattern;
};
// The user's kinds, in the order they are tried, before every built-in
// one but the compiler's own colours; the first that matches decides. The configuration sets them; none
// at start.
struct own_kinds_t {
    const own_kind *list;
    size_t count;
};
extern own_kinds_t own_kinds;

// The kind of a line by the compiler's own colours, the user's kinds, then
// the other built-in rules.
line_kind line_kind_of(const char *line);
// The colour slot for a kind, or -1 for a line that keeps the normal colour.
int kind_colour(line_kind kind);

// Writes one line (without its newline) in the colour of its kind, then
// the normal colour and the line end.
void colour_line(const char *line, size_t length);
void save_text_colour(void);
void restore_text_colour(void);
