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
    // A message whose words are on the line under it (see words_below.h):
    // its file, place, and the words before its place.
    line_kind waiting_kind;      // LINE_PLAIN when none waits
    char waiting_path[PATH_MAX];
    unsigned long waiting_line, waiting_column;
    char waiting_words[ci_text_max + 1];
    size_t waiting_words_length;
    // The one taken, apart from the next that may wait.
    char waited_path[PATH_MAX];
    char waited_words[ci_text_max + 1];
    text_buffer scratch;
    char absolute[PATH_MAX];
    char code[ci_code_max];
};

// tool: the program the run runs, as the messages' source.
void ci_reader_open(ci_reader *r, const char *tool);
void ci_reader_close(ci_reader *r);

// What ci_read found in a line: bits of these.
const int ci_read_message = 1;   // the line's own message, in m
const int ci_read_waited = 2;    // the message before it that waited for it, in waited

// One line as written (tabs turned into blanks, no newline), its reading
// and the folder it came from. m is filled (valid until the next call)
// when the line is an error, a warning or a note with a location, or the
// pointer of one before it; without details, only m's kind is, for a
// message that is only to be counted. waited is filled, always in full,
// when the line ends the wait of a message whose words were to come under
// it; it comes before m. Returns which of them were filled, or 0.
int ci_read(ci_reader *r, const char *line, size_t length, const line_reading *reading,
            const char *folder, int details, ci_message *m, ci_message *waited);

// After the last line: 1 and the message that still waited for its words
// in m, or 0.
int ci_read_end(ci_reader *r, ci_message *m);
