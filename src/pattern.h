// Kinds of line of the user's own are POSIX extended regular expressions.
// regexec on every line of a replay for every pattern would cost more than
// the replay itself, so each pattern also carries what a line must hold for
// it to match, taken from the pattern's literal part: most lines are then
// turned down by a comparison, and a pattern that is no more than a
// literal, anchored or not, never needs the matcher at all.
//
// A profile may come with a cloned repository, and the library takes time
// and memory without bound for some patterns: so a pattern is refused when
// it is longer than pattern_longest bytes, refers back to a group, counts
// a group or counts past pattern_count_most (or past pattern_counts_most
// all told), and the matcher sees no line longer than
// pattern_line_longest bytes, since the time it takes on some patterns
// grows with the square of the line.
#pragma once

#include <regex.h>
#include <stddef.h>

const size_t pattern_longest = 256;
const long pattern_count_most = 255;
const long pattern_counts_most = 1024;
const size_t pattern_line_longest = 1024;
// What is left to make a pattern cost too much is the matcher's time, which
// grows with the line and the pattern in ways no rule of their shape
// bounds: the run gives it this much in all, and then tries no pattern that
// needs it.
const long long pattern_matcher_budget_us = 2000000;

enum pattern_form {
    NEEDS_MATCHER,      // prefix and literal only rule lines out
    LITERAL_ANYWHERE,   // "lit": the line holds literal
    LITERAL_AT_START,   // "^lit": the line starts with prefix
    LITERAL_AT_END,     // "lit$": the line ends with literal
    LITERAL_WHOLE_LINE  // "^lit$": the line is prefix
};

// Copied as it is: the compiled pattern is not in it but pointed to.
struct line_pattern {
    regex_t *compiled;
    pattern_form form;
    char *prefix;   // what a matching line starts with ("" when nothing)
    char *literal;  // what a matching line holds somewhere ("" when nothing)
    size_t prefix_length, literal_length;
};

// Compiles text with REG_EXTENDED | REG_NOSUB. Returns 0, or else
// regcomp's error code, or -1 for a pattern refused as above, with the
// reason in why (whysize bytes).
int pattern_compile(line_pattern *pattern, const char *text, char *why, size_t whysize);
void pattern_free(line_pattern *pattern);
// Whether the pattern matches line (up to its first NUL, as regexec reads
// it); a line too long for the matcher matches only a pattern that needs
// none.
bool pattern_matches(const line_pattern *pattern, const char *line);
// Whether the matcher's time for this run is spent.
bool pattern_matcher_spent(void);
// Gives the matcher its whole time again, as for a new run in the same
// process.
void pattern_matcher_renew(void);
