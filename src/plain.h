// A line read without the terminal's control sequences in it.
#pragma once

#include <stddef.h>

#include "classify.h"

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

// Whether line[0..length), as reading read it, holds an ESC.
bool holds_escape(const char *line, size_t length, const line_reading *reading);

// A line as the recap and the annotations read it: without escapes, so
// that a line shown again cannot be cut inside one, nor an annotation
// carry one. One the compiler coloured itself is read by its text with the
// built-in rules (the user's kinds are written for lines as huecap colours
// them); any other keeps its kind, and its place is read again in the
// text without escapes. *plain is valid until the next call with the same
// buffer. Returns reading itself, or *room filled.
const line_reading *uncoloured(const char *line, size_t length, const line_reading *reading,
                               line_reading *room, text_buffer *scratch, const char **plain,
                               size_t *plain_length);
