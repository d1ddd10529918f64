// Kinds of line of the user's own are POSIX extended regular expressions.
// regexec on every line of a replay for every pattern would cost more than
// the replay itself, so each pattern also carries what a line must hold for
// it to match, taken from the pattern's literal part: most lines are then
// turned down by a comparison, and a pattern that is no more than a
// literal, anchored or not, never needs the matcher at all.
#pragma once

#include <regex.h>
#include <stddef.h>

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
// regcomp's error code with its reason in why (whysize bytes).
int pattern_compile(line_pattern *pattern, const char *text, char *why, size_t whysize);
void pattern_free(line_pattern *pattern);
// Whether the pattern matches line (up to its first NUL, as regexec reads it).
bool pattern_matches(const line_pattern *pattern, const char *line);
