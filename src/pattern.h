// Kinds of line of the user's own are POSIX extended regular expressions,
// matched by RE2, whose time is linear in the line and whose memory is
// bounded: a profile may come with a cloned repository, so no pattern may
// make a compile slow or fill memory whatever its shape. What a pattern
// costs per byte of a line grows with the size of its compiled program, so
// a pattern is refused by that size, and by what RE2 itself refuses
// (back-references, counts above 1000, counts on counts that multiply
// past 1000). A pattern that is plain text, maybe anchored, is decided by a
// comparison; all the others are tried in one pass over the line.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The compiled programs of all the patterns that need the matcher are at
// most this large together: the worst a line of 1000 bytes then costs is
// about 2 ms, and 200 such lines well under a second.
const int patterns_program_most = 200;
// What the automaton of all the patterns may take, and each pattern's own
// while it is checked.
const int64_t patterns_memory_most = 4 << 20;
// Lines that would cost the matcher more than this in a run are a
// profile's attack, or a log of a size no profile was written for: the
// run gives the matcher this much in all, and then tries no pattern.
const long long patterns_matcher_budget_us = 2000000;

#include <string>

struct line_patterns;

// The pattern as RE2 reads what regcomp would read in text; or false, with
// the reason in why (whysize bytes), for what RE2 would read otherwise and
// cannot be told.
bool pattern_as_re2(const char *text, std::string *out, char *why, size_t whysize);

// Compiles the count patterns of texts (NUL-ended), to be tried in that
// order. Returns them, or null with *refused the index of the first that
// does not compile or makes the whole too large, and why (whysize bytes).
line_patterns *patterns_compile(const char *const *texts, size_t count, size_t *refused,
                                char *why, size_t whysize);
void patterns_free(line_patterns *patterns);
// The index of the first of the patterns that matches line (up to its first
// NUL), or -1 when none does or the matcher's time is spent.
long patterns_first_match(line_patterns *patterns, const char *line);
// Whether the matcher's time for this run is spent.
bool patterns_matcher_spent(const line_patterns *patterns);
