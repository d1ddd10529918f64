// The kinds of line a compiler writes, and where its messages point: one
// walk over a line reads both.
#pragma once

#include <stddef.h>

#include "location.h"
#include "pattern.h"

// LINE_COLOURED: the compiler coloured the line itself; it goes out as it
// came, so that its colours and huecap's never mix on one line.
enum line_kind {
    LINE_PLAIN, LINE_INFO, LINE_WARNING, LINE_ERROR, LINE_MAKE, LINE_NOTE, LINE_COLOURED
};

// What one line says, read in one walk over it: its kind, and for a
// message (an error, a warning or a note) where it points. Colour, links,
// the recap and the annotations all take it from here, so that none of
// them reads a line another way.
struct line_reading {
    line_kind kind;
    // A tool's count or closing word on the messages above it ("2 errors
    // generated.", "error: aborting due to ...", "FAILED: ..."): coloured
    // as its kind, counted as no message of its own.
    bool summary;
    bool located;   // place is where the message points
    // ... on a line of its own under the message it belongs to (rustc's
    // "  --> FILE:LINE:COL").
    bool pointer;
    message_place place;
    // The bytes at the start of the line read and found to hold no ESC:
    // the rest of the line needs no looking at for one.
    size_t escape_free;
};

// The kind of one line of compiler output (without its newline) by the
// built-in rules alone.
line_kind classify_line(const char *line);
// The same line read whole by the built-in rules.
line_reading read_line_built_in(const char *line);
// line read as though a kind of the user's had made it of kind: where it
// points and whether it is a summary are the text's, whoever chose its kind.
line_reading read_line_as(const char *line, line_kind kind);

// The location a line names, whatever its kind: FILE:LINE:COL: or
// FILE:LINE: (gcc, clang and the many tools of that form), MSVC's
// FILE(L), FILE(L,C), FILE(L-L), FILE(L,C-C) or FILE(L,C,L,C) and a colon
// (clang-cl and tsc write it too; blanks before either), or rustc's
// pointer, blanks, "--> " or "::: " and FILE:LINE:COL alone. A file name
// holds no ": " (so "vet: " is no part of one), starts after a time of
// day, rustc's "thread '...' panicked at ", ant's "[javac] " and MSBuild's
// "N>", holds no blank in an indented line or after a time but from a
// drive ("C:\") on, and is never make's ("make: *** [Makefile:3: x] ...").
// A time of day is no location. Returns 1 and fills place, or 0. line
// ends in a NUL at length.
int find_location(const char *line, size_t length, message_place *place);

// The user's kinds of line: their patterns in the order they are tried,
// before every built-in kind but the compiler's own colours, and the kind
// of each; the first that matches decides.
struct own_kinds_t {
    line_patterns *patterns;  // null: none
    const line_kind *kinds;
};
// Whether one of the user's patterns matches line, and then its kind.
bool own_kind_of(own_kinds_t *own, const char *line, line_kind *kind);
void own_kinds_free(own_kinds_t *own);

// The kind of a line by the compiler's own colours, the user's kinds (own,
// or null), then the other built-in rules; and the rest of what it says.
line_reading read_line_own(own_kinds_t *own, const char *line);
