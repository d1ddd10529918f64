#include "pattern.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "clock.h"

namespace {

// What a backslash makes literal; after any other character its meaning is
// the library's own (\w, \<, back-references), so the reading stops there.
bool is_special(char c)
{
    return c != '\0' && strchr(".[\\()*+?{|^$", c) != 0;
}

struct literal_reading {
    char *prefix, *literal, *run;
    size_t prefix_length = 0, literal_length = 0, run_length = 0;
    bool in_prefix;
};

void end_run(literal_reading *r)
{
    if (r->in_prefix) {
        r->in_prefix = false;
    } else if (r->run_length > r->literal_length) {
        memcpy(r->literal, r->run, r->run_length);
        r->literal_length = r->run_length;
    }
    r->run_length = 0;
}

void add_to_run(literal_reading *r, char c)
{
    if (r->in_prefix)
        r->prefix[r->prefix_length++] = c;
    else
        r->run[r->run_length++] = c;
}

// Reads text as a sequence of single characters, each maybe repeated, up
// to anything else (a group, a bracket expression, an interval, an anchor
// inside): every character that must stand where it stands goes into a run,
// and the runs before that point are in every match, because the sequence
// is the whole pattern's first part. A "|" anywhere may be an alternation
// that needs none of it, so then nothing is taken.
pattern_form read_literals(const char *text, literal_reading *r)
{
    r->in_prefix = text[0] == '^';
    if (strchr(text, '|'))
        return NEEDS_MATCHER;
    const char *p = text + (r->in_prefix ? 1 : 0);
    const bool anchored = r->in_prefix;
    bool only_literals = true;
    while (*p) {
        if (p[0] == '$' && p[1] == '\0') {
            end_run(r);
            if (!only_literals)
                return NEEDS_MATCHER;
            return anchored ? LITERAL_WHOLE_LINE : LITERAL_AT_END;
        }
        char c;
        bool any = false;
        if (p[0] == '\\' && is_special(p[1])) {
            c = p[1];
            p += 2;
        } else if (p[0] == '.') {
            c = 0;
            any = true;
            p++;
        } else if (is_special(p[0]) || p[0] == ']' || p[0] == '}') {
            break;
        } else {
            c = *p++;
        }
        bool optional = false, repeated = false;
        for (; *p == '*' || *p == '+' || *p == '?'; p++) {
            if (*p == '+')
                repeated = true;
            else
                optional = true;
        }
        if (*p == '{')
            optional = true;  // and the reading stops at it
        if (any || optional) {
            end_run(r);
        } else {
            add_to_run(r, c);
            if (repeated)
                end_run(r);
        }
        if (any || optional || repeated)
            only_literals = false;
    }
    bool whole = *p == '\0';
    end_run(r);
    if (!whole || !only_literals)
        return NEEDS_MATCHER;
    return anchored ? LITERAL_AT_START : LITERAL_ANYWHERE;
}

bool ends_with(const char *line, const char *end, size_t length)
{
    size_t n = strlen(line);
    return n >= length && memcmp(line + n - length, end, length) == 0;
}

// Past the bracket expression that starts at p ("[").
const char *past_brackets(const char *p)
{
    p++;
    if (*p == '^')
        p++;
    if (*p == ']')
        p++;
    while (*p && *p != ']') {
        if (p[0] == '[' && (p[1] == ':' || p[1] == '.' || p[1] == '=')) {
            const char *end = strstr(p + 2, p[1] == ':' ? ":]" : p[1] == '.' ? ".]" : "=]");
            p = end ? end + 2 : p + strlen(p);
        } else {
            p++;
        }
    }
    return *p ? p + 1 : p;
}

// Why text is refused before the library sees it, or null.
const char *costly(const char *text)
{
    if (strlen(text) > pattern_longest)
        return "longer than 256 bytes";
    long counts = 0;
    for (const char *p = text; *p;) {
        if (*p == '[') {
            p = past_brackets(p);
        } else if (*p == '\\') {
            if (p[1] >= '1' && p[1] <= '9')
                return "a back-reference";
            p += p[1] ? 2 : 1;
        } else if (*p == '{') {
            if (p > text && p[-1] == ')')
                return "a count on a group";
            char *end;
            long most = strtol(p + 1, &end, 10);
            if (*end == ',' && end[1] != '}')
                most = strtol(end + 1, &end, 10);
            else if (*end == ',')
                most++;  // "{m,}" counts at least one more than m
            if (most > pattern_count_most)
                return "a count above 255";
            counts += most;
            if (counts > pattern_counts_most)
                return "counts above 1024 in all";
            p++;
        } else {
            p++;
        }
    }
    return 0;
}

long long matcher_used_us;

}  // namespace

int pattern_compile(line_pattern *pattern, const char *text, char *why, size_t whysize)
{
    const char *refused = costly(text);
    if (refused) {
        snprintf(why, whysize, "%s", refused);
        return -1;
    }
    size_t size = strlen(text) + 1;
    literal_reading r;
    pattern->compiled = (regex_t *)malloc(sizeof *pattern->compiled);
    r.prefix = (char *)calloc(size, 1);
    r.literal = (char *)calloc(size, 1);
    r.run = (char *)calloc(size, 1);
    int error = !pattern->compiled || !r.prefix || !r.literal || !r.run
                    ? REG_ESPACE
                    : regcomp(pattern->compiled, text, REG_EXTENDED | REG_NOSUB);
    if (error != 0) {
        regerror(error, pattern->compiled, why, whysize);
        free(pattern->compiled);
        free(r.prefix);
        free(r.literal);
        free(r.run);
        return error;
    }
    pattern->form = read_literals(text, &r);
    free(r.run);
    pattern->prefix = r.prefix;
    pattern->prefix_length = r.prefix_length;
    pattern->literal = r.literal;
    pattern->literal_length = r.literal_length;
    return 0;
}

void pattern_free(line_pattern *pattern)
{
    regfree(pattern->compiled);
    free(pattern->compiled);
    free(pattern->prefix);
    free(pattern->literal);
}

bool pattern_matches(const line_pattern *pattern, const char *line)
{
    if (pattern->prefix_length && strncmp(line, pattern->prefix, pattern->prefix_length) != 0)
        return false;
    switch (pattern->form) {
    case LITERAL_AT_START:
        return true;
    case LITERAL_WHOLE_LINE:
        return strlen(line) == pattern->prefix_length;
    case LITERAL_AT_END:
        return ends_with(line, pattern->literal, pattern->literal_length);
    case LITERAL_ANYWHERE:
        return strstr(line, pattern->literal) != 0;
    case NEEDS_MATCHER:
        break;
    }
    if (pattern->literal_length && !strstr(line + pattern->prefix_length, pattern->literal))
        return false;
    if (strnlen(line, pattern_line_longest + 1) > pattern_line_longest || pattern_matcher_spent())
        return false;
    long long start = monotonic_us();
    bool matched = regexec(pattern->compiled, line, 0, 0, 0) == 0;
    matcher_used_us += monotonic_us() - start;
    return matched;
}

bool pattern_matcher_spent(void)
{
    return matcher_used_us >= pattern_matcher_budget_us;
}

void pattern_matcher_renew(void)
{
    matcher_used_us = 0;
}
