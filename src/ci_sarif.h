// SARIF 2.1.0, which GitHub code scanning, Jenkins' warnings plugin and
// editors' viewers read: one document for the whole build, one run of
// huecap in it, each distinct message a result, the notes that follow it
// its related locations.
//
// Results are written as they come, each on a line of its own with its
// file as an absolute file: URI; when they join the document, those inside
// its base folder are named relative to %SRCROOT%, that folder. Everything
// that grows but the results (the base, the rules, the build the document
// is of, what was left out) is in its tail, which each run that joins the
// document writes again.
#pragma once

#include <stddef.h>

#include "ci_message.h"
#include "out_buffer.h"

// What a document's tail holds of the rules: the codes named.
const size_t sarif_rules_max = 1024;

// "file://" and the path, its bytes outside [A-Za-z0-9-._~/] as %XX.
void sarif_file_uri(out_buffer *b, const char *path, size_t length);

// One result, with notes[0..note_count) as its related locations; no "\n".
void sarif_result(out_buffer *b, const ci_message *m, const ci_message *notes, size_t note_count);

// A result line as it joins the document of base_uri (a file: URI ending
// in "/"): its URIs inside the base relative to %SRCROOT%.
void sarif_relative(const char *line, size_t length, const char *base_uri, out_buffer *out);

// The document up to its results, and the marker its tail begins with.
extern const char *const sarif_head;
extern const char *const sarif_tail_marker;

// What a tail holds, read back from one or gathered for one.
struct sarif_tail {
    out_buffer base_uri;              // with its "/" at the end
    out_buffer build;                 // which build the document is of
    unsigned long left_out;           // results not kept, for want of memory
    out_buffer rules[sarif_rules_max];   // each a JSON string as written
    size_t rule_count;
    unsigned long rules_left_out;
};
// Reads a tail written by sarif_write_tail; 0 when it is not one.
int sarif_read_tail(const char *text, size_t length, sarif_tail *t);
// Adds a rule's code, once.
void sarif_add_rule(sarif_tail *t, const char *code, size_t length);
void sarif_write_tail(const sarif_tail *t, const char *version, out_buffer *b);
void sarif_tail_free(sarif_tail *t);
