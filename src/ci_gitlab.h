// GitLab CI: a Code Quality report (a JSON array of issues, which the job
// uploads as "artifacts: reports: codequality:"), and collapsible sections
// of the job's log.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ci_message.h"
#include "out_buffer.h"

// The fingerprint GitLab tells an issue by between a merge request and its
// target: it holds across unrelated edits, so it is made of the path, the
// kind, the message with its digits left out (line numbers, counts) and
// how many issues with all these the same came before it in the report.
// Thirty-two hex digits and a NUL, from the sameness of the first four.
uint64_t gitlab_sameness(const char *path, size_t path_length, line_kind kind, const char *text,
                         size_t text_length);
void gitlab_fingerprint(uint64_t sameness, unsigned long before, char out[33]);

// How many issues of each sameness came before, in a table that grows up
// to a bound; past it an unseen one counts none before (its fingerprint
// may then be another's, which GitLab shows as one).
struct gitlab_counts {
    uint64_t *keys;        // 0 marks a free slot
    uint32_t *counts;
    size_t capacity, used, bytes_max;
};
void gitlab_counts_open(gitlab_counts *c, size_t bytes_max);
unsigned long gitlab_count(gitlab_counts *c, uint64_t sameness);   // and counts this one
void gitlab_counts_close(gitlab_counts *c);
size_t gitlab_counts_bytes(const gitlab_counts *c);

// One issue: path relative to the project (absolute outside it).
void gitlab_issue(out_buffer *b, const ci_message *m, const char *path, size_t path_length,
                  uint64_t sameness, unsigned long before);

// "\e[0Ksection_start:TIME:NAME\r\e[0KHEADER" and
// "\e[0Ksection_end:TIME:NAME\r\e[0K", each ending in "\n". NAME is made
// of what GitLab takes in one ([A-Za-z0-9_.-], others as "_"); HEADER
// shows as text, its control characters as U+FFFD.
void gitlab_section_start(out_buffer *b, unsigned long time, const char *name, const char *header,
                          size_t header_length);
void gitlab_section_end(out_buffer *b, unsigned long time, const char *name);

// make's folders as sections of the log, nested as make nests them: a
// line "make[N]: Entering directory '...'" becomes the header of a section
// that its "Leaving directory" ends. Only where the lines come in make's
// order: in a run whose output no other shares, of a make without -j.
struct gitlab_sections {
    unsigned long names[64];   // the open sections', innermost last
    size_t depth;
    unsigned long next;
};
// Returns 1 when line opens a section (out gets the section's start, to
// write in place of the line), 2 when it ends one (out gets its end, to
// write after the line), else 0; time is now, in seconds since 1970.
int gitlab_section_line(gitlab_sections *s, const char *line, size_t length, unsigned long time,
                        out_buffer *out);
// Ends the sections still open.
void gitlab_sections_end(gitlab_sections *s, unsigned long time, out_buffer *out);
