// One distinct message as every CI format reads it: what the replay hands
// on of a line it found a location in, once its file is known exactly.
#pragma once

#include <stddef.h>

#include "colour.h"

struct ci_text {
    const char *bytes;
    size_t length;
};

struct ci_message {
    line_kind kind;           // LINE_ERROR, LINE_WARNING, or LINE_NOTE for one that follows
    ci_text path;             // absolute, without "." or ".."
    unsigned long line;       // 0 when the tool gives none
    unsigned long column;     // 0 when the tool gives none
    ci_text code;             // the option or code it names, or empty
    ci_text text;             // its words, past the location and the kind
    ci_text tool;             // the program that wrote it, or empty
    unsigned again;           // times the same words came right before, under
                              // a location without a column: another fault
};

// The option or code a message names: rustc's "error[E0425]", MSVC's and
// tsc's "error C4101" / "error TS2322" in head (the part from the kind
// word to the words), else gcc's and clang's "[-Wunused-variable]" at the
// end of the words ("-Werror=unused-variable" and clang's
// "-Werror,-Wunused-variable" give "-Wunused-variable"), into code.
// Returns its length, 0 when there is none.
const size_t ci_code_max = 128;
size_t ci_code(const char *head, size_t head_length, const char *words, size_t words_length,
               char code[ci_code_max]);

// absolute relative to folder (absolute, no "/" at its end but for "/")
// when inside it, else null.
const char *ci_inside(const char *folder, const char *absolute, size_t absolute_length);
