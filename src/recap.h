// The recap at the end of a run: the error and warning lines again, once
// each, and the targets make gave up on, for when they scrolled away.
//
// Every line written goes through recap_line, in the order written. What
// it keeps is bounded however many messages come: a fingerprint of each
// distinct message (1 MiB at most; past that a new line is counted but
// cannot be told from the others it was not kept with), the first lines
// of each kind to show again, and the first targets' names.
#pragma once

#include <stddef.h>

#include "classify.h"
#include "distinct.h"
#include "plain.h"

const size_t recap_shown_max = 10;        // message lines shown again
const size_t recap_targets_max = 10;      // failed targets named
const size_t recap_line_max = 2048;       // bytes of a line shown again
const size_t recap_fingerprint_bytes = 1 << 20;

struct recap_line_t {
    char *text;
    size_t length;
    line_kind kind;
    char *folder;   // the folder it came from, for its link; null for huecap's own
    // rustc's "  --> FILE:LINE:COL" under a message that names no place,
    // shown again under it; null when none.
    char *under;
    size_t under_length;
};

// A file a message named, in the folder it was named from, and the path
// it resolved to: most messages of a build name the same few files. Kept
// by a hash of the folder's place and the name, the one taken least lately
// of a set giving way to a new one; none longer than recap_path_kept_max.
struct recap_path {
    char *bytes;  // the folder, the name and the path, each ended by a NUL; null when unused
    size_t folder_length, name_length, path_length;
    unsigned long used;  // when it was last taken
};
const size_t recap_path_sets = 32, recap_path_ways = 4;
const size_t recap_path_kept_max = 1024;

struct recap_t {
    distinct_set seen;
    unsigned long errors, warnings;   // distinct lines of each
    unsigned long repeats;            // lines not counted again
    unsigned long untold;             // counted, but not told from other lines
    unsigned long columns;            // of the terminal, 0 when it does not say
    unsigned long rows;               // terminal rows the lines taken fill
    unsigned long first_message;      // the first row of the first error or warning line, or 0
    recap_line_t errors_kept[recap_shown_max];
    recap_line_t warnings_kept[recap_shown_max];
    size_t errors_kept_count, warnings_kept_count;
    char *targets[recap_targets_max];
    size_t targets_kept_count;
    unsigned long target_count;       // distinct failed targets
    // A message with no place, for the pointer that may follow it; its
    // text is null when none waits.
    recap_line_t pending;
    text_buffer scratch;
    recap_path paths[recap_path_sets][recap_path_ways];
    unsigned long path_uses;
};

// columns: the terminal's, by which a long line fills more than one row;
// 0 when it does not say, and then each line fills one.
void recap_open(recap_t *r, int columns);
void recap_close(recap_t *r);

// One line as written (tabs turned into blanks, no newline), its reading,
// and the folder it came from; again: how many times the same message
// came right before it as another fault (0 for none), so that it is no
// repeat of them. A summary of the messages ("2 errors generated.") is no
// message of its own.
void recap_line(recap_t *r, const char *line, size_t length, const line_reading *reading,
                const char *folder, unsigned again);

// Whether the run should end with a recap: it wrote to a terminal, it is
// no inner run of another huecap's (that one recaps the whole build), and
// the first error or warning line is out of view: the rows filled after
// its first one, with the prompt's row below them, are more than the
// terminal has (rows 0 when the terminal does not say: 24 then).
int recap_wanted(const recap_t *r, int to_terminal, int inner_run, int rows);

// The recap's lines, each without its newline, to colour by their kinds
// and link from their folders; a message's pointer is a line of its own.
struct recap_text {
    recap_line_t lines[2 * recap_shown_max + 3];
    size_t count;
};
// Takes the message still waiting for a pointer first.
void recap_write(recap_t *r, recap_text *out);
void recap_text_free(recap_text *t);

// The memory the recap holds beyond its own struct.
size_t recap_bytes(const recap_t *r);
