// Azure Pipelines: the agent reads "##vso[task.logissue ...]MESSAGE" from a
// step's output and shows the message as an issue of the run, at its line
// of its file.
//
// The agent reads a command wherever "##vso[" stands in a line, and
// formatting commands ("##[error]", "##[group]") too, so a compiler
// quoting a pull request's file could set a variable of the pipeline:
// in the lines compilers quote from source, in their messages (which
// quote it too: "#error ...", a static assertion's text) and in the
// messages of huecap's own commands, both are broken by a zero-width
// joiner after the "##", which shows the same and runs nothing.
#pragma once

#include <stddef.h>

#include "ci_message.h"
#include "out_buffer.h"

// What the agent shows of one step: more are dropped there.
const size_t azure_shown_max = 10;

// A property's value and the message as the agent reads them back (see
// the README for which agents read what): ";" "]" CR LF as %3B %5D %0D
// %0A in a property, CR LF in the message, and in both a "%" that would
// begin one of those, or "%AZP25", as %AZP25. Control characters other
// than tab, and bytes of no well-formed UTF-8 character, as U+FFFD.
// Commands broken as azure_guard breaks them.
void azure_property(out_buffer *b, const char *text, size_t length);
void azure_message(out_buffer *b, const char *text, size_t length);

// One command for an error or a warning, ending in "\n".
void azure_issue(out_buffer *b, const ci_message *m);

// Whether a line is one that gcc, clang or rustc quote from source, or
// mark under it: "  12 | int x;", "     |     ^~~", "  +++ |+#include".
// Colour sequences before it are passed over.
bool azure_quotes_source(const char *line, size_t length);

// line[0..length) with every "##vso[" (in any case) and "##[" broken,
// when it is a message (an error, a warning or a note) or the line under
// one with a place (message), or quotes source: returns 1 and puts it in
// out; else 0.
int azure_guard(const char *line, size_t length, bool message, out_buffer *out);

// A piece of a line shown before its end (a prompt, a pause, a runaway
// line): what the whole line will be is not known yet, so every command
// in it is broken, and a piece that ends in the start of one ("##",
// "##vs") ends with a joiner, for the rest that may finish it. Returns 1
// and the piece as it goes out in out; else 0.
int azure_guard_piece(const char *piece, size_t length, out_buffer *out);

// The commands kept for the end of the run: the first of each kind.
struct azure_issues {
    out_buffer commands[2];          // [0] errors, [1] warnings
    size_t count[2];
    unsigned long left_out[2];
};
void azure_add(azure_issues *a, const ci_message *m);
// Errors first, then a plain line of how many were left out, if any.
void azure_write(const azure_issues *a, out_buffer *b);
void azure_free(azure_issues *a);
