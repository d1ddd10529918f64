// The job summary of GitHub Actions: a Markdown section appended to the
// file GITHUB_STEP_SUMMARY names, which the run's page shows. It holds the
// counts, then every distinct error and warning the annotations took, with
// its place (a link to the file at the commit where the repository is
// known), errors first, as a table; the runner shows 10 of each as
// annotations, the summary all of them up to its size.
//
// A message may hold anything: every byte Markdown or HTML would read, and
// every control byte or byte that is no UTF-8, is shown as text.
#pragma once

#include <stddef.h>

// What the runner takes of one step's summary.
const size_t summary_max = 1 << 20;
// The rows kept, errors first, within it: half of it, as a million
// distinct errors must keep the whole run within 4 MiB.
const size_t summary_rows_max = summary_max / 2;

struct summary_t {
    char *rows[2];                 // [0] errors, [1] warnings: table rows
    size_t used[2];
    unsigned long count[2];        // distinct ones seen
    unsigned long left_out[2];     // not listed: no room, or not told apart
    char blob[1024];               // "SERVER/REPOSITORY/blob/SHA/", or ""
};

// server, repository, sha: GITHUB_SERVER_URL, GITHUB_REPOSITORY and
// GITHUB_SHA, or null; links are made when all three are set and plain.
void summary_open(summary_t *s, const char *server, const char *repository, const char *sha);
void summary_close(summary_t *s);

// A distinct message: error or warning; file[0..file_length) as the runner
// names it (relative to the workspace when inside it, then linkable), or
// the place as written when its file is nowhere (linkable 0); line and
// column (0 when none); its words.
void summary_add(summary_t *s, int error, const char *file, size_t file_length, int linkable,
                 unsigned long line, unsigned long column, const char *words, size_t words_length);
// One that could not be told from the others (the fingerprints are full).
void summary_untold(summary_t *s, int error);

// The section, at most summary_max bytes, to free; null when no message
// came.
char *summary_text(const summary_t *s, size_t *length);

// Appends the section to the file path. Returns 0, or -1 with errno set.
int summary_append(const summary_t *s, const char *path);

// The memory the summary holds beyond its own struct.
size_t summary_bytes(const summary_t *s);
