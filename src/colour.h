// The colours of the kinds of line on the console, and the writing of a
// line in its colour.
#pragma once

#include <stddef.h>

#include "classify.h"

// Colour numbers of the PC text palette, one per kind of line.
struct colours_t {
    int info;
    int warning;
    int error;
    int make;
    int note;
};
// Cyan, yellow, light red, light blue and cyan.
extern const colours_t built_in_colours;

// What lines are coloured by: the configuration's, handed down by the
// driver to the replay.
struct colouring_t {
    colours_t colours;
    own_kinds_t own_kinds;
};
void colouring_free(colouring_t *colouring);

// The kind of a line by the compiler's own colours, the user's kinds, then
// the other built-in rules; and the rest of what it says.
line_reading read_line(colouring_t *colouring, const char *line);
// The colour slot for a kind, or -1 for a line that keeps the normal colour.
int kind_colour(const colours_t *colours, line_kind kind);

// A message's location as a link: start, the bytes that open it, goes in
// front of line[at, at + length), and the link's end after that.
struct line_link {
    const char *start;
    size_t start_length;
    size_t at, length;
};

// Writes one line (without its newline) in the colour of kind, with link
// (or null) around its location, then the normal colour and the line end.
void colour_line(const colours_t *colours, line_kind kind, const char *line, size_t length,
                 const line_link *link);
void save_text_colour(void);
void restore_text_colour(void);
