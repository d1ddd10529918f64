// Workflow commands for GitHub Actions: the runner reads
// "::error file=F,line=L,col=C::MESSAGE" from a step's output and shows
// the message on the pull request, at that line of that file.
//
// Every line written goes through annotations_line, in the order written,
// with the folder it came from. One command is kept for each of the first
// distinct errors and warnings that have a location; the others are
// counted, by fingerprint (1 MiB at most; past that a new one is counted
// as left out without being told from the others).
#pragma once

#include <limits.h>
#include <stddef.h>

#include "classify.h"
#include "distinct.h"
#include "plain.h"
#include "summary.h"

// What the runner shows of one step: more are dropped there.
const size_t annotations_shown_max = 10;
// Bytes of a message taken into its command; a longer one is cut.
const size_t annotation_message_max = 4096;
const size_t annotation_fingerprint_bytes = 1 << 20;

struct annotations_t {
    distinct_set seen;
    char *commands[2][annotations_shown_max];   // [0] errors, [1] warnings
    size_t command_length[2][annotations_shown_max];
    size_t command_count[2];
    unsigned long left_out[2];
    char workspace[PATH_MAX];                   // "" when none
    char real_workspace[PATH_MAX];              // the same without its links, or ""
    // A message with no location, for rustc's "  --> FILE:LINE:COL" under it.
    line_kind pending_kind;                     // LINE_PLAIN when none waits
    char pending[annotation_message_max + 1];
    size_t pending_length;
    // A message whose line ends at its place, for its words on the next
    // line (see words_below.h): its kind (LINE_PLAIN when none waits),
    // place, file and folder; pending holds the words before the place,
    // for when no line of words comes.
    line_kind wordless_kind;
    message_place wordless_place;
    char wordless_file[PATH_MAX];
    char wordless_folder[PATH_MAX];
    bool wordless_found;                        // the folder is known
    text_buffer scratch;
    summary_t *summary;                         // every distinct one goes there too, or null
    int last_seen;                              // what the last line was: a distinct_result,
                                                // or -1 for no message
    int waited_seen;                            // the same of the message that waited for
                                                // the last line (or the end), or -1
};

// workspace: GITHUB_WORKSPACE, or null; files inside it are named
// relative to it. real_workspace: the same folder named without symbolic
// links (as the working folder is), or null; a path may name either.
void annotations_open(annotations_t *a, const char *workspace, const char *real_workspace);
void annotations_close(annotations_t *a);

// One line as written (tabs turned into blanks, no newline), its reading,
// and the folder its file is found from (absolute), or null when the file
// it names is nowhere: its command then names no file, and its message
// says where it points ("::error::x.c:3:1: message"). again: how many
// times the same message came right before it as another fault (0 for
// none), so that it is no repeat of them.
void annotations_line(annotations_t *a, const char *line, size_t length,
                      const line_reading *reading, const char *folder, unsigned again);

// The commands, errors first, then a plain line of how many were left
// out, if any; every line ends in "\n". The caller frees the result; null
// with *length 0 when there is nothing to write. A message still waiting
// for its words is taken first.
char *annotations_write(annotations_t *a, size_t *length);

// The memory the annotations hold beyond their own struct.
size_t annotations_bytes(const annotations_t *a);
