// Buildkite: the recap as a Markdown annotation of the build, through
// "buildkite-agent annotate", run without a shell, its body on standard
// input.
#pragma once

#include <stddef.h>

#include "ci_message.h"
#include "out_buffer.h"

// What Buildkite takes of one annotation's body.
const size_t buildkite_body_max = 1024 * 1024;
// How long the agent is waited for: one that hangs must not hang the build.
const int buildkite_deadline_ms = 30000;

// Text as Markdown shows it and no more: ASCII punctuation behind a
// backslash, "<" ">" "&" as entities, CR and LF as blanks, control
// characters and bytes of no well-formed UTF-8 character as U+FFFD.
void buildkite_markdown(out_buffer *b, const char *text, size_t length);

// One list item, ending in "\n": the kind, where (path as shown) and what.
void buildkite_item(out_buffer *b, const ci_message *m, const char *path, size_t path_length);

// Runs buildkite-agent annotate --style STYLE --context huecap with
// body_fd (read from its start) as its standard input and its output on
// output_fd, and waits for it, for deadline_ms at most (then it and what
// it started are killed). Returns its exit status, or -1 with errno set:
// ENOENT when it is not on PATH, ETIMEDOUT past the deadline.
int buildkite_annotate(int body_fd, const char *style, int output_fd, int deadline_ms);
