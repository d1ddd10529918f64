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
// Cyan, yellow, light red, light blue and cyan.
extern const colours_t built_in_colours;

// LINE_COLOURED: the compiler coloured the line itself; it goes out as it
// came, so that its colours and huecap's never mix on one line.
enum line_kind {
    LINE_PLAIN, LINE_INFO, LINE_WARNING, LINE_ERROR, LINE_MAKE, LINE_NOTE, LINE_COLOURED
};

// The kind of one line of compiler output (without its newline) by the
// built-in rules alone.
line_kind classify_line(const char *line);

// The user's kinds of line: their patterns in the order they are tried,
// before every built-in kind but the compiler's own colours, and the kind
// of each; the first that matches decides.
struct own_kinds_t {
    line_patterns *patterns;  // null: none
    const line_kind *kinds;
};
// Whether one of the user's patterns matches line, and then its kind.
bool own_kind_of(own_kinds_t *own, const char *line, line_kind *kind);

// What lines are coloured by: the configuration's, handed down by the
// driver to the replay.
struct colouring_t {
    colours_t colours;
    own_kinds_t own_kinds;
};
void colouring_free(colouring_t *colouring);

// The kind of a line by the compiler's own colours, the user's kinds, then
// the other built-in rules.
line_kind line_kind_of(colouring_t *colouring, const char *line);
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
