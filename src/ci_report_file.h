// A report file that every run of a build writes into: a JSON document
// made of a head, elements one a line, and a tail. A run keeps its
// elements in a spool, a temporary file of its own, as they come; at its
// end it takes the turn on the report (the lock the runs that share an
// output take turns by, here on the report itself), finds the tail from
// the end, and writes its elements and a new tail over the old one. So
// memory stays what one element and the tail take, however many come, and
// the runs of one build, under one make or one after another, give one
// document.
#pragma once

#include <stddef.h>

#include "out_buffer.h"

struct report_spool {
    int fd;                  // -1 when there is none
    out_buffer pending;      // elements not yet written to it: each after
                             // ",\n", the first after "\n"
    unsigned long elements;
    int error;               // errno of a write that failed, or 0
};

// A spool in TMPDIR (else /tmp), gone once closed. Returns 0, or -1 with
// errno set.
int spool_open(report_spool *s);
// One element, without a newline (it holds none).
void spool_element(report_spool *s, const char *bytes, size_t length);
// Bytes as they are, for a spool of anything else.
void spool_bytes(report_spool *s, const char *bytes, size_t length);
// What waits goes into the file; a write that fails is kept in error.
void spool_flush(report_spool *s);
void spool_close(report_spool *s);

// How a report is laid out and joined.
struct report_form {
    const char *head;        // the document up to its first element
    const char *marker;      // what its tail begins with
    // Reads the old tail (null for a new report) and writes the new one.
    // Returns 0 when the report is of another build (or of no known
    // form), to be written anew: then it is called again with null.
    int (*tail)(void *context, const char *old, size_t old_length, out_buffer *tail);
    // Whether a file that starts with start[0..n) (its first bytes, at
    // most 64) is a report of this form, which may be written anew: a file
    // of anyone else's is left as it is.
    int (*ours)(const char *start, size_t n);
    // Elements, whole lines of them, as they join the report; null: as
    // they are.
    void (*elements)(void *context, const char *lines, size_t length, out_buffer *out);
    void *context;
};

// The bytes of an old tail looked at, from the end: a tail is bounded.
const size_t report_tail_max = 512 * 1024;

// Writes all of p[0..n) to fd, as long as it takes. Returns 0, or -1 with
// errno set.
int ci_write_all(int fd, const char *p, size_t n);

// Joins the spool's elements to the report at path (opened as
// ci_open_report opens it, with within). Returns 0, 1 when the file is no
// report of this form, or -1 with errno set (of the report, or of the
// spool).
int report_merge(const char *path, size_t within, const report_form *form, report_spool *spool);
