// Kinds of line of the user's own are POSIX extended regular expressions,
// matched by RE2's automaton, whose time is linear in the line and whose
// memory is bounded: a profile may come with a cloned repository, so no
// pattern may make a start slow or fill memory whatever its shape, nor a
// line cost more than a few milliseconds. A pattern that is plain text,
// maybe anchored, is decided by a comparison; all the others are tried in
// one pass over the line, and only on a line that holds what one of them
// needs, as its text tells: a run of plain text, or a first byte.
//
// A byte of a line costs the automaton a few nanoseconds once it has met
// the states the line leads it through. Where each byte leads to a state
// it has not met (a hostile pattern on lines made for it, or the first
// lines of a run), a byte costs about 2 us and 8 ns for each instruction
// of the patterns' program. So the patterns are refused by the size of
// their program, counted before they are compiled, and every match is
// timed: a run gives the matcher a little time to start and then a share
// of each line many times what realistic patterns take, and past that
// tries no pattern.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The instructions the patterns that need the matcher may take together,
// as pattern_instructions counts them: with the most, a line of 1000 bytes
// costs at worst about 10 ms, and a dozen patterns of a build's log take a
// few hundred.
const long long patterns_program_most = 1000;
// What the program and the automaton of all the patterns may take.
const int64_t patterns_memory_most = 4 << 20;
// What a run gives the matcher: this much to start, as its automaton meets
// its first states...
const long long patterns_start_allowance_ns = 10000000;
// ...and then this much for each line and each byte of it the matcher
// tries, some thirty times what it takes on a realistic log.
const long long patterns_line_allowance_ns = 1000;
const long long patterns_byte_allowance_ns = 50;

#include <string>

struct line_patterns;

// The pattern as RE2 reads what regcomp would read in text; or false, with
// the reason in why (whysize bytes), for what RE2 would read otherwise and
// cannot be told.
bool pattern_as_re2(const char *text, std::string *out, char *why, size_t whysize);

// The most instructions RE2 may compile a pattern as pattern_as_re2 wrote
// it into, counted from its text without compiling it.
long long pattern_instructions(const char *re2_text);

// Compiles the count patterns of texts (NUL-ended), to be tried in that
// order. Returns them, or null with *refused the index of the first that
// does not compile or makes the whole too large, and why (whysize bytes).
line_patterns *patterns_compile(const char *const *texts, size_t count, size_t *refused,
                                char *why, size_t whysize);
// Whether patterns_compile would take the patterns, told without
// compiling them: it refuses what this refuses, and no more.
bool patterns_check(const char *const *texts, size_t count, size_t *refused, char *why,
                    size_t whysize);
void patterns_free(line_patterns *patterns);
// The index of the first of the patterns that matches line (up to its first
// NUL), or -1 when none does or the matcher's time is spent.
long patterns_first_match(line_patterns *patterns, const char *line);
// Whether the matcher's time for this run is spent, or its automaton could
// not go on: it tries no more patterns.
bool patterns_matcher_spent(const line_patterns *patterns);
