#include "pattern.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <re2/re2.h>
#include <re2/set.h>

#include "clock.h"

// A pattern that is plain text, maybe anchored, is decided by a comparison.
enum plain_form { NEEDS_MATCHER, ANYWHERE, AT_START, AT_END, WHOLE_LINE };

struct plain_pattern {
    plain_form form;
    std::string text;
};

struct line_patterns {
    std::vector<plain_pattern> plain;  // each pattern's, in their order
    RE2::Set *set;                     // the patterns that need the matcher
    std::vector<long> of_set;          // the index of each of those
    std::vector<int> matched;
    unsigned long calls;
    long long matcher_used_us;
};

// Reading the clock costs as much as matching a short line, so one match in
// this many is timed, and counts for them all.
static const unsigned long timed_one_in = 16;

namespace {

// RE2's POSIX syntax with what glibc's regcomp gives an extended pattern
// beyond it: \w \W \s \S \b \B. Bytes are characters, as regcomp has them
// in the C locale huecap runs in; a line holds no newline, so ^ and $ are
// its ends. Only whether a line matches is asked, so neither captures nor
// the longest of the matches are worth their cost.
RE2::Options pattern_options()
{
    RE2::Options options;
    options.set_posix_syntax(true);
    options.set_perl_classes(true);
    options.set_word_boundary(true);
    options.set_one_line(true);
    options.set_dot_nl(true);  // a "." that has no newline to pass over costs half
    options.set_never_capture(true);
    options.set_encoding(RE2::Options::EncodingLatin1);
    options.set_max_mem(patterns_memory_most);
    options.set_log_errors(false);
    return options;
}

// The most a count may say, as RE2 and regcomp both have it.
const long count_most = 1000;

}  // namespace

// The pattern as RE2 is to read it, as regcomp reads it; or false, with the
// reason in why, for what RE2 would read otherwise than regcomp and cannot
// be said to it: glibc's anchors at the start and end of a word and of the
// whole text (\< \> \` \'), which RE2 would take for the characters
// themselves, so that a pattern meant for a word start would look for a
// "<"; equivalence classes and collating symbols ([=e=] [.l.]), which it
// does not have; and counts past count_most, which it reads as plain
// text. "{,n}" is regcomp's "{0,n}", and plain text to RE2.
bool pattern_as_re2(const char *text, std::string *out, char *why, size_t whysize)
{
    out->clear();
    for (const char *p = text; *p;) {
        if (*p == '\\' && p[1]) {
            if (strchr("<>`'", p[1])) {
                snprintf(why, whysize, "%.2s is no anchor here: write \\b for the edge of a word", p);
                return false;
            }
            out->append(p, 2);
            p += 2;
        } else if (*p == '[') {
            // To the "]" that ends it: one first (after a "^") is a member.
            const char *q = p + 1;
            if (*q == '^')
                q++;
            if (*q == ']')
                q++;
            while (*q && *q != ']') {
                if (q[0] == '[' && (q[1] == '=' || q[1] == '.')) {
                    snprintf(why, whysize, "[%c %c] is not known here: name the characters",
                             q[1], q[1]);
                    return false;
                }
                if (q[0] == '[' && q[1] == ':') {
                    const char *close = strstr(q + 2, ":]");
                    if (close) {
                        q = close + 2;
                        continue;
                    }
                }
                q++;
            }
            if (*q)
                q++;
            out->append(p, (size_t)(q - p));
            p = q;
        } else if (*p == '{') {
            const char *q = p + 1;
            long count = 0, largest = 0;
            int commas = 0;
            for (; (*q >= '0' && *q <= '9') || *q == ','; q++) {
                commas += *q == ',';
                count = *q == ',' ? 0 : count > count_most ? count : count * 10 + (*q - '0');
                largest = count > largest ? count : largest;
            }
            bool from_none = p[1] == ',' && commas == 1 && q > p + 2;
            if (*q == '}' && largest > count_most) {
                snprintf(why, whysize, "invalid repetition size: %.*s", (int)(q + 1 - p), p);
                return false;
            }
            out->push_back('{');
            if (from_none && *q == '}')
                out->push_back('0');
            p++;
        } else {
            out->push_back(*p++);
        }
    }
    return true;
}

namespace {

// What a pattern is when it is plain text: characters of no special
// meaning, or special ones after a backslash, between an optional ^ and an
// optional $.
plain_pattern plain_text(const char *text)
{
    plain_pattern plain = {NEEDS_MATCHER, ""};
    bool at_start = *text == '^';
    const char *p = text + at_start;
    for (; *p; p++) {
        if (p[0] == '$' && p[1] == '\0')
            break;
        if (p[0] == '\\' && p[1] && strchr(".[]\\()*+?{}|^$", p[1]))
            p++;
        else if (strchr(".[]\\()*+?{}|^$", *p))
            return plain;
        plain.text += *p;
    }
    bool at_end = *p == '$';
    plain.form = at_start ? (at_end ? WHOLE_LINE : AT_START) : (at_end ? AT_END : ANYWHERE);
    return plain;
}

bool plain_matches(const plain_pattern &plain, const char *line)
{
    size_t n = plain.text.size();
    switch (plain.form) {
    case AT_START:
        return strncmp(line, plain.text.c_str(), n) == 0;
    case WHOLE_LINE:
        return strcmp(line, plain.text.c_str()) == 0;
    case AT_END: {
        size_t length = strlen(line);
        return length >= n && memcmp(line + length - n, plain.text.data(), n) == 0;
    }
    case ANYWHERE:
        return strstr(line, plain.text.c_str()) != 0;
    default:
        return false;
    }
}

}  // namespace

line_patterns *patterns_compile(const char *const *texts, size_t count, size_t *refused,
                                char *why, size_t whysize)
{
    RE2::Options options = pattern_options();
    line_patterns *patterns =
        new line_patterns{{}, new RE2::Set(options, RE2::UNANCHORED), {}, {}, 0, 0};
    int program_size = 0;
    for (size_t i = 0; i < count; i++) {
        *refused = i;
        std::string text;
        if (!pattern_as_re2(texts[i], &text, why, whysize)) {
            patterns_free(patterns);
            return 0;
        }
        RE2 alone(text, options);
        if (!alone.ok()) {
            snprintf(why, whysize, "%s", alone.error().c_str());
            patterns_free(patterns);
            return 0;
        }
        patterns->plain.push_back(plain_text(texts[i]));
        if (patterns->plain.back().form != NEEDS_MATCHER)
            continue;
        int own_size = alone.ProgramSize();
        program_size += own_size;
        if (program_size > patterns_program_most) {
            if (own_size == program_size)
                snprintf(why, whysize, "too costly to match: %d instructions, of the %d that "
                         "[kinds] may take", own_size, patterns_program_most);
            else
                snprintf(why, whysize, "too costly to match: %d instructions, %d with the "
                         "patterns tried before it, of the %d that [kinds] may take", own_size,
                         program_size, patterns_program_most);
            patterns_free(patterns);
            return 0;
        }
        std::string error;
        if (patterns->set->Add(text, &error) < 0) {
            snprintf(why, whysize, "%s", error.c_str());
            patterns_free(patterns);
            return 0;
        }
        patterns->of_set.push_back((long)i);
    }
    if (!patterns->of_set.empty() && !patterns->set->Compile()) {
        *refused = count ? count - 1 : 0;
        snprintf(why, whysize, "too costly: the patterns together take more than %lld MiB",
                 (long long)(patterns_memory_most >> 20));
        patterns_free(patterns);
        return 0;
    }
    patterns->matched.reserve(count);
    return patterns;
}

void patterns_free(line_patterns *patterns)
{
    if (!patterns)
        return;
    delete patterns->set;
    delete patterns;
}

long patterns_first_match(line_patterns *patterns, const char *line)
{
    if (patterns_matcher_spent(patterns))
        return -1;
    long first = -1;
    for (size_t i = 0; i < patterns->plain.size() && first < 0; i++)
        if (plain_matches(patterns->plain[i], line))
            first = (long)i;
    // Only a pattern before that one could still take the line.
    if (patterns->of_set.empty() || (first >= 0 && patterns->of_set[0] > first))
        return first;
    bool timed = patterns->calls++ % timed_one_in == 0;
    long long start = timed ? monotonic_us() : 0;
    re2::StringPiece text(line);
    // Most lines match nothing, and a pass that only asks whether any
    // pattern matches ends at the first match; only then is it worth
    // learning which. Out of memory the automaton tells no match: with the
    // programs as small as they are held to, it has room for far more
    // states than a line of any length needs.
    if (patterns->set->Match(text, 0) && patterns->set->Match(text, &patterns->matched))
        for (int i : patterns->matched)
            if (first < 0 || patterns->of_set[(size_t)i] < first)
                first = patterns->of_set[(size_t)i];
    if (timed)
        patterns->matcher_used_us += (monotonic_us() - start) * (long long)timed_one_in;
    return first;
}

bool patterns_matcher_spent(const line_patterns *patterns)
{
    return patterns->matcher_used_us >= patterns_matcher_budget_us;
}
