// Where a compiler's message points, and what it says.
//
// Everything here reads a line as shown (tabs turned into blanks, no
// newline) and points into it; nothing is copied but by strip_escapes.
#pragma once

#include <stddef.h>

#include "colour.h"

struct message_place {
    size_t file, file_length;   // the file's name
    size_t span, span_length;   // the whole location: "foo.c:12:5", "foo.c(12,5)"
    unsigned long line;
    unsigned long column;       // 0 when the message gives none
};

// Copies text[0..length) into out without the terminal's control
// sequences in it: CSI (colours, erase to the end of the line), OSC (the
// links gcc writes for its options) and any other ESC and the byte after
// it. out (text itself, or room for length + 1 bytes) ends in a NUL.
// Returns the new length.
size_t strip_escapes(const char *text, size_t length, char *out);

// Room for a line without its escapes; it grows to the longest such line.
struct text_buffer {
    char *bytes;
    size_t capacity;
};
void text_buffer_free(text_buffer *b);

// A line as the recap and the annotations read it: without escapes, so
// that a line shown again cannot be cut inside one, nor an annotation
// carry one. One the compiler coloured itself is of the kind its text is
// by the built-in rules (the user's kinds are written for lines as huecap
// colours them); any other keeps its kind. *plain is valid until the next
// call with the same buffer.
line_kind uncoloured(const char *line, size_t length, line_kind kind, text_buffer *scratch,
                     const char **plain, size_t *plain_length);

// The location a message line starts with: FILE:LINE:COL: or FILE:LINE:
// (gcc, clang and the many tools of that form), FILE(LINE,COL): or
// FILE(LINE): (MSVC, clang-cl, tsc; " :" too). A clock time such as
// "12:30:45:" is none. Returns 1 and fills place, or 0.
int find_location(const char *line, size_t length, message_place *place);

// rustc's pointer under a message: blanks, "--> " or "::: ", then
// FILE:LINE:COL and nothing after it. Returns 1 and fills place, or 0.
int find_pointer(const char *line, size_t length, message_place *place);

// Where the words of a message begin: past its location (place, or null
// when the line has none) and its kind word with any code and the colon
// after them ("error: ", "fatal error: ", "warning[E0425]: ",
// "error C2065: ", "error TS2322: "). Without a kind word, past the
// location and its colon.
size_t message_words(const char *line, size_t length, const message_place *place);
