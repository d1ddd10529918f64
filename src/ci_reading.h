// The message a line written is, as the CI formats take it: from the one
// reading of the line, its file taken from the folder it came from.
#pragma once

#include <limits.h>
#include <stddef.h>

#include "ci_formats.h"
#include "ci_message.h"
#include "colour.h"
#include "location.h"
#include "plain.h"

struct ci_reader {
    ci_text tool;
    // A message with no location, for rustc's "  --> FILE:LINE:COL" under it.
    line_kind pending_kind;      // LINE_PLAIN when none waits
    char pending[ci_text_max + 1];
    size_t pending_length;
    char pending_code[ci_code_max];
    size_t pending_code_length;
    text_buffer scratch;
    char absolute[PATH_MAX];
    char code[ci_code_max];
};

// tool: the program the run runs, as the messages' source.
void ci_reader_open(ci_reader *r, const char *tool);
void ci_reader_close(ci_reader *r);

// One line as written (tabs turned into blanks, no newline), its reading
// and the folder it came from. Returns 1 and fills m (valid until the next
// call) when the line is an error, a warning or a note with a location,
// or the pointer of one before it; else 0. Without details, only m's kind
// is filled, for a message that is only to be counted.
int ci_read(ci_reader *r, const char *line, size_t length, const line_reading *reading,
            const char *folder, int details, ci_message *m);
