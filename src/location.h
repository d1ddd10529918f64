// Where a compiler's message points, and what it says.
//
// Everything here reads a line as shown (tabs turned into blanks, no
// newline) and points into it.
#pragma once

#include <stddef.h>

// Where a message points, as offsets into its line.
struct message_place {
    size_t file, file_length;   // the file's name
    size_t span, span_length;   // the whole location: "foo.c:12:5", "foo.c(12,5)"
    unsigned long line;
    unsigned long column;       // 0 when the message gives none
};

// Where the words of a message begin: past its location (place, or null
// when the line has none) and its kind word with any code and the colon
// after them ("error: ", "fatal error: ", "warning[E0425]: ",
// "error C2065: ", "error TS2322: "). Without a kind word, past the
// location and its colon.
size_t message_words(const char *line, size_t length, const message_place *place);
