#include "pattern.h"

#include <stdint.h>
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
    size_t rare;  // the index of its byte least likely in a line
};

// What a line must hold for a pattern that needs the matcher to match it,
// told from the pattern's text, so that most lines of a log are turned
// away without the matcher: a first byte among those of first (when
// anchored), and needle somewhere in it (at its start when needle_at_start).
// A pattern of which nothing is told has neither.
struct line_filter {
    bool anchored;
    uint64_t first[4];
    std::string needle;
    size_t rare;  // the index of needle's byte least likely in a line
    bool needle_at_start;
};

struct line_patterns {
    std::vector<plain_pattern> plain;  // each pattern's, in their order
    RE2::Set *set;                     // the patterns that need the matcher
    std::vector<long> of_set;          // the index of each of those
    std::vector<line_filter> filters;  // and what a line must hold for it
    bool filtered;                     // whether each of those has a filter
    // Those of them a line may match by its first byte, one bit each.
    uint64_t by_first[256];
    long long instructions;            // theirs together, as counted
    std::vector<int> matched;
    long long used_ns, allowed_ns;     // the matcher's time, and what it may take
    bool spent;
};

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
            // regcomp reads "{02}" as "{2}"; RE2 would read it as text.
            if (*q == '}' && commas <= 1)
                for (bool number_start = true; p < q; p++)
                    if (!(number_start && *p == '0' && p[1] >= '0' && p[1] <= '9')) {
                        out->push_back(*p);
                        number_start = *p == ',';
                    }
        } else {
            out->push_back(*p++);
        }
    }
    return true;
}


namespace {

// Counts are kept below this, far past any limit, so that products of
// counts cannot overflow.
const long long counted_most = 1LL << 40;

long long capped(long long n)
{
    return n < counted_most ? n : counted_most;
}

// The ranges of bytes of a class escape of RE2's Perl classes, or 0 for
// any other escape: \d is 0-9, \w 0-9 A-Z _ a-z, \s \t \n \f \r and the
// blank; a negation has one range more than what it negates.
long long escape_ranges(char c)
{
    switch (c) {
    case 'd': return 1;
    case 'D': return 2;
    case 's': return 3;
    case 'S': return 4;
    case 'w': return 4;
    case 'W': return 5;
    default: return 0;
    }
}

// The ranges of bytes of a POSIX class in a bracket expression, as RE2
// has them: ASCII alone.
long long class_ranges(const char *name, size_t length)
{
    static const struct {
        const char *name;
        long long ranges;
    } classes[] = {
        {"alnum", 3}, {"alpha", 2}, {"ascii", 1}, {"blank", 2}, {"cntrl", 2},
        {"digit", 1}, {"graph", 1}, {"lower", 1}, {"print", 1}, {"punct", 4},
        {"space", 2}, {"upper", 1}, {"word", 4}, {"xdigit", 3},
    };
    for (const auto &c : classes)
        if (strlen(c.name) == length && memcmp(c.name, name, length) == 0)
            return c.ranges;
    return 4;  // a class RE2 refuses; no harm in counting it as the largest
}

// The most ranges of bytes the bracket expression at p (its "[") may hold,
// and where it ends, as RE2 reads it: each member, or range of two, is one,
// each POSIX class or class escape its own, and a negation one more than
// what it negates. Two that touch make one range, which is not counted.
const char *bracket_ranges(const char *p, long long *ranges)
{
    const char *q = p + 1;
    long long n = 0;
    if (*q == '^') {
        q++;
        n++;
    }
    if (*q == ']') {
        q++;
        n++;
    }
    while (*q && *q != ']') {
        if (q[0] == '[' && q[1] == ':') {
            const char *close = strstr(q + 2, ":]");
            if (close) {
                n += class_ranges(q + 2, (size_t)(close - (q + 2)));
                q = close + 2;
                continue;
            }
        }
        if (q[0] == '\\' && q[1]) {
            long long escaped = escape_ranges(q[1]);
            n += escaped ? escaped : 1;
            q += 2;
        } else if (q[1] == '-' && q[2] && q[2] != ']' && q[2] != '\\') {
            q += 3;
            n++;
        } else {
            q++;
            n++;
        }
    }
    *ranges = n;
    return *q ? q + 1 : q;
}

// A class of n ranges: an instruction for each, and one to join each to
// the next.
long long class_instructions(long long ranges)
{
    return ranges > 1 ? 2 * ranges - 1 : 1;
}

// Reads a number of a count at *p, as RE2 does: none that starts with a
// needless 0.
bool read_number(const char **p, long long *number)
{
    const char *q = *p;
    if (*q < '0' || *q > '9' || (q[0] == '0' && q[1] >= '0' && q[1] <= '9'))
        return false;
    for (*number = 0; *q >= '0' && *q <= '9'; q++)
        *number = capped(*number * 10 + (*q - '0'));
    *p = q;
    return true;
}

// Reads a count, "{n}", "{n,}" (most -1) or "{n,m}", at p, and where it
// ends; false when p holds none, which RE2 then takes as text.
bool read_count(const char *p, const char **end, long long *least, long long *most)
{
    const char *q = p + 1;
    long long n, m;
    if (!read_number(&q, &n))
        return false;
    m = n;
    if (*q == ',') {
        q++;
        m = -1;
        if (*q >= '0' && *q <= '9' && !read_number(&q, &m))
            return false;
    }
    if (*q != '}')
        return false;
    *end = q + 1;
    *least = n;
    *most = m;
    return true;
}

// A group being counted: its branches so far, the one it is in, and that
// one's last piece, which a repetition that follows takes again; and which
// of them may match nothing.
struct counted_group {
    long long done;  // the branches before this one, and what joins them
    long long branch, last;
    bool done_empty;  // whether one of the branches before may
    bool rest_empty;  // whether all pieces of this one before its last may
    bool last_empty;
};

const counted_group no_group = {0, 0, 0, false, true, true};

// An empty branch is one instruction; one joins each to the next.
long long group_instructions(const counted_group &g)
{
    return capped(g.done + (g.branch ? g.branch : 1));
}

bool group_empty(const counted_group &g)
{
    return g.done_empty || (g.rest_empty && g.last_empty);
}

}  // namespace

// RE2 compiles a character, an anchor or a "." into one instruction, a
// class of n ranges into n and n - 1 to join them, an alternation into its
// branches and one to join each to the next, a repetition of x into x once
// and one to loop or skip it (four to loop on what may match nothing), and
// a count into that many copies, each optional one with one to skip it.
// Around the whole, a pattern has five instructions at most: its match,
// its failure and the loop of a search that may start anywhere.
long long pattern_instructions(const char *text)
{
    std::vector<counted_group> groups(1, no_group);
    for (const char *p = text; *p;) {
        long long piece, least = 0, most = 0;
        bool empty = false;  // whether the piece may match nothing
        const char *end = p;
        if (*p == '\\' && p[1]) {
            long long ranges = escape_ranges(p[1]);
            piece = class_instructions(ranges ? ranges : 1);
            empty = strchr("bBAz", p[1]) != 0;
            p += 2;
        } else if (*p == '[') {
            long long ranges;
            p = bracket_ranges(p, &ranges);
            piece = class_instructions(ranges);
        } else if (*p == '(') {
            groups.push_back(no_group);
            p++;
            continue;
        } else if (*p == ')' && groups.size() > 1) {
            piece = group_instructions(groups.back());
            empty = group_empty(groups.back());
            groups.pop_back();
            p++;
        } else if (*p == '|') {
            counted_group &g = groups.back();
            g = counted_group{capped(group_instructions(g) + 1), 0, 0, group_empty(g), true, true};
            p++;
            continue;
        } else if (*p == '*' || *p == '+' || *p == '?' ||
                   (*p == '{' && read_count(p, &end, &least, &most))) {
            counted_group &g = groups.back();
            long long loop = g.last_empty ? 4 : 2, again;
            if (*p == '?')
                again = g.last + 2;
            else if (*p != '{')
                again = g.last + loop;
            else if (most < 0)
                again = capped((least ? least : 1) * g.last + loop);
            else
                again = capped(least * g.last + (most - least) * (g.last + 2));
            if (again < 1)
                again = 1;
            g.branch = capped(g.branch - g.last + again);
            g.last = again;
            g.last_empty = g.last_empty || *p == '*' || *p == '?' || (*p == '{' && least == 0);
            p = *p == '{' ? end : p + 1;
            continue;
        } else {
            piece = 1;
            empty = *p == '^' || *p == '$';
            p++;
        }
        counted_group &g = groups.back();
        g.branch = capped(g.branch + piece);
        g.last = piece;
        g.rest_empty = g.rest_empty && g.last_empty;
        g.last_empty = empty;
    }
    while (groups.size() > 1) {
        long long piece = group_instructions(groups.back());
        groups.pop_back();
        groups.back().branch = capped(groups.back().branch + piece);
    }
    return capped(group_instructions(groups.back()) + 5);
}

namespace {

// How rare a byte is in a build's log, roughly: blanks and lower-case
// letters, the commonest first, are everywhere, then digits and the
// punctuation of paths and messages, then capitals, other punctuation,
// and control and 8-bit bytes.
int rarity(unsigned char c)
{
    static const char letters[] = " etaoinsrhldcumfpgwybvkxjqz";
    const char *letter = c ? strchr(letters, c) : 0;
    if (letter)
        return (int)(letter - letters);
    if ((c >= '0' && c <= '9') || (c && strchr("./:-_'", c)))
        return 30;
    if (c >= 'A' && c <= 'Z')
        return 31;
    if (c > ' ' && c < 0x7f)
        return 32;
    return 33;
}

size_t rarest(const std::string &text)
{
    size_t rare = 0;
    for (size_t i = 1; i < text.size(); i++)
        if (rarity((unsigned char)text[i]) > rarity((unsigned char)text[rare]))
            rare = i;
    return rare;
}

// Whether line (length bytes) holds needle, looked for by its rarest byte,
// which most lines lack or have a few times; past a few places where that
// byte is but needle is not, by memmem, so that no line costs more than
// a few passes over it.
bool holds(const char *line, size_t length, const std::string &needle, size_t rare)
{
    size_t n = needle.size();
    if (n > length)
        return false;
    const char *from = line + rare, *last = line + (length - n) + rare;
    for (int tries = 0; tries < 8; tries++) {
        const char *at = (const char *)memchr(from, needle[rare], (size_t)(last - from) + 1);
        if (!at)
            return false;
        if (at[-(ptrdiff_t)rare] == needle[0] && memcmp(at - rare, needle.data(), n) == 0)
            return true;
        from = at + 1;
    }
    const char *rest = from - rare;
    return memmem(rest, (size_t)(line + length - rest), needle.data(), n) != 0;
}

void add_bytes(uint64_t *set, unsigned lo, unsigned hi)
{
    for (unsigned c = lo; c <= hi; c++)
        set[c >> 6] |= (uint64_t)1 << (c & 63);
}

// A character that a backslash makes plain: ASCII punctuation. What a
// backslash does to a letter or a digit, or to "_", is not told here.
bool escaped_plain(char c)
{
    return c > ' ' && c < 0x7f && !(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z') &&
           !(c >= 'A' && c <= 'Z') && c != '_';
}

// The end of the group whose "(" is at p, or null for one left open.
const char *group_end(const char *p)
{
    int depth = 0;
    for (const char *q = p; *q;) {
        if (*q == '\\' && q[1]) {
            q += 2;
        } else if (*q == '[') {
            long long ranges;
            q = bracket_ranges(q, &ranges);
        } else {
            depth += *q == '(' ? 1 : *q == ')' ? -1 : 0;
            if (*q++ == ')' && depth == 0)
                return q;
        }
    }
    return 0;
}

// The bytes the bracket expression from p to end (past its "]") may
// match; false for one with an escape or a class, which are not told.
bool bracket_bytes(const char *p, const char *end, uint64_t *set)
{
    const char *q = p + 1, *close = end - 1;
    bool negated = *q == '^';
    q += negated;
    uint64_t bytes[4] = {0, 0, 0, 0};
    for (bool first = true; q < close && (*q != ']' || first); first = false) {
        if (*q == '\\' || *q == '[')
            return false;
        unsigned char lo = (unsigned char)*q, hi = lo;
        if (q[1] == '-' && q + 2 < close && q[2] != ']') {
            if (q[2] == '\\' || q[2] == '[')
                return false;
            hi = (unsigned char)q[2];
            q += 3;
        } else {
            q++;
        }
        if (lo > hi)
            return false;
        add_bytes(bytes, lo, hi);
    }
    if (q != close || *close != ']')
        return false;
    for (int i = 0; i < 4; i++)
        set[i] = negated ? ~bytes[i] : bytes[i];
    return true;
}

// Whether the repetitions at p, up to end, if any, keep what they repeat
// from matching nothing: "+" and counts of at least one.
bool still_needed(const char *p, const char *end)
{
    while (p < end && strchr("*+?{", *p)) {
        long long least, most;
        const char *after;
        if (*p == '+')
            p++;
        else if (*p == '{' && read_count(p, &after, &least, &most) && least > 0)
            p = after;
        else
            return false;
    }
    return true;
}

bool branches_first(const char *p, const char *end, uint64_t *set);

// The bytes that every match of the sequence from p to end starts with;
// false when that is not told (one that may match nothing, or starts with
// an anchor, an escape of a class or a ".").
bool sequence_first(const char *p, const char *end, uint64_t *set)
{
    uint64_t bytes[4] = {0, 0, 0, 0};
    const char *after;
    if (p >= end) {
        return false;
    } else if (*p == '\\') {
        if (p + 1 >= end || !escaped_plain(p[1]))
            return false;
        add_bytes(bytes, (unsigned char)p[1], (unsigned char)p[1]);
        after = p + 2;
    } else if (*p == '[') {
        long long ranges;
        after = bracket_ranges(p, &ranges);
        if (after > end || !bracket_bytes(p, after, bytes))
            return false;
    } else if (*p == '(') {
        after = group_end(p);
        if (!after || after > end || !branches_first(p + 1, after - 1, bytes))
            return false;
    } else if (strchr(".^$*+?{|)", *p)) {
        return false;
    } else {
        add_bytes(bytes, (unsigned char)*p, (unsigned char)*p);
        after = p + 1;
    }
    if (!still_needed(after, end))
        return false;
    memcpy(set, bytes, sizeof bytes);
    return true;
}

// The same for the alternation from p to end: what any branch starts with.
bool branches_first(const char *p, const char *end, uint64_t *set)
{
    memset(set, 0, 4 * sizeof *set);
    for (const char *branch = p, *q = p;; ) {
        if (q == end || *q == '|') {
            uint64_t bytes[4];
            if (!sequence_first(branch, q, bytes))
                return false;
            for (int i = 0; i < 4; i++)
                set[i] |= bytes[i];
            if (q == end)
                return true;
            branch = ++q;
        } else if (*q == '\\' && q + 1 < end) {
            q += 2;
        } else if (*q == '[') {
            long long ranges;
            q = bracket_ranges(q, &ranges);
            if (q > end)
                return false;
        } else if (*q == '(') {
            q = group_end(q);
            if (!q || q > end)
                return false;
        } else {
            q++;
        }
    }
}

// What a line must hold for the pattern (as RE2 reads it, and taken by
// it) to match: the longest run of plain characters outside any group
// that no repetition makes optional, every match holds; and when it starts
// with "^" the line starts with a byte every match starts with. Nothing is
// told of a pattern with "|" outside its groups.
line_filter filter_of(const char *text)
{
    line_filter f = {false, {0, 0, 0, 0}, "", 0, false};
    std::string run;
    const char *run_start = text;
    bool best_at_start = false;
    auto end_run = [&](const char *next) {
        bool at_start = text[0] == '^' && run_start == text + 1;
        // For an anchored pattern, a needle at the start is tried by one
        // comparison, the cheapest and the surest.
        if (!run.empty() && !best_at_start && (at_start || run.size() > f.needle.size())) {
            f.needle = run;
            best_at_start = at_start;
        }
        run.clear();
        run_start = next;
    };
    for (const char *p = text; *p;) {
        if (*p == '|') {
            return line_filter{false, {0, 0, 0, 0}, "", 0, false};
        } else if (*p == '\\' && p[1] && escaped_plain(p[1])) {
            run += p[1];
            p += 2;
        } else if (*p == '\\') {
            p += p[1] ? 2 : 1;
            end_run(p);
        } else if (*p == '[') {
            long long ranges;
            p = bracket_ranges(p, &ranges);
            end_run(p);
        } else if (*p == '(') {
            p = group_end(p);
            if (!p)
                return line_filter{false, {0, 0, 0, 0}, "", 0, false};
            end_run(p);
        } else if (strchr("*+?{", *p)) {
            // What it repeats may be left out: the run ends before it.
            if (!run.empty())
                run.pop_back();
            long long least, most;
            const char *after;
            if (*p != '{')
                p++;
            else if (read_count(p, &after, &least, &most))
                p = after;
            else
                p++;  // no count: RE2 reads the "{" as itself
            end_run(p);
        } else if (strchr(".^$)]}", *p)) {
            p++;
            end_run(p);
        } else {
            run += *p++;
        }
    }
    end_run(text);
    f.needle_at_start = best_at_start;
    f.rare = rarest(f.needle);
    f.anchored = text[0] == '^' && sequence_first(text + 1, text + strlen(text), f.first);
    return f;
}

// Whether line holds the needle of a filter (its first byte is told apart
// before).
bool needle_found(const line_filter &f, const char *line, size_t length)
{
    if (f.needle.empty())
        return true;
    if (f.needle_at_start)
        return strncmp(line, f.needle.c_str(), f.needle.size()) == 0;
    return holds(line, length, f.needle, f.rare);
}

// What a pattern is when it is plain text: characters of no special
// meaning, or special ones after a backslash, between an optional ^ and an
// optional $.
plain_pattern plain_text(const char *text)
{
    plain_pattern plain = {NEEDS_MATCHER, "", 0};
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
    plain.rare = rarest(plain.text);
    return plain;
}

// Whether a plain pattern matches line, whose length is taken once, when
// first needed (*length is then no longer SIZE_MAX). No comparison reads
// past the line or looks at a text longer than it, so what a line costs
// does not grow with the patterns' lengths.
bool plain_matches(const plain_pattern &plain, const char *line, size_t *length)
{
    size_t n = plain.text.size();
    switch (plain.form) {
    case AT_START:
        return n == 0 || (line[0] == plain.text[0] && strncmp(line, plain.text.c_str(), n) == 0);
    case WHOLE_LINE:
        return strcmp(line, plain.text.c_str()) == 0;
    default:
        break;
    }
    if (*length == SIZE_MAX)
        *length = strlen(line);
    if (n > *length)
        return false;
    if (plain.form == AT_END)
        return memcmp(line + *length - n, plain.text.data(), n) == 0;
    return holds(line, *length, plain.text, plain.rare);
}

// Reads the patterns into patterns, each plain one as text and the others
// into its set, uncompiled; or false, with *refused and why.
bool patterns_read(const char *const *texts, size_t count, line_patterns *patterns,
                   size_t *refused, char *why, size_t whysize)
{
    for (size_t i = 0; i < count; i++) {
        *refused = i;
        std::string text;
        if (!pattern_as_re2(texts[i], &text, why, whysize))
            return false;
        patterns->plain.push_back(plain_text(texts[i]));
        if (patterns->plain.back().form != NEEDS_MATCHER)
            continue;
        std::string error;
        if (patterns->set->Add(text, &error) < 0) {
            snprintf(why, whysize, "%s", error.c_str());
            return false;
        }
        // Counted before it is compiled: a count is only spelled out then,
        // so a short text can cost a long compile and much memory.
        long long own = pattern_instructions(text.c_str());
        long long before = patterns->instructions;
        patterns->instructions += own;
        if (patterns->instructions > patterns_program_most) {
            if (before == 0)
                snprintf(why, whysize, "too costly to match: %lld instructions, of the %lld "
                         "that [kinds] may take", own, patterns_program_most);
            else
                snprintf(why, whysize, "too costly to match: %lld instructions, %lld with the "
                         "patterns tried before it, of the %lld that [kinds] may take", own,
                         patterns->instructions, patterns_program_most);
            return false;
        }
        patterns->of_set.push_back((long)i);
        patterns->filters.push_back(filter_of(text.c_str()));
        const line_filter &f = patterns->filters.back();
        size_t k = patterns->filters.size() - 1;
        patterns->filtered = patterns->filtered && k < 64 && (f.anchored || !f.needle.empty());
        for (unsigned c = 0; c < 256 && k < 64; c++)
            if (!f.anchored || (f.first[c >> 6] >> (c & 63) & 1))
                patterns->by_first[c] |= (uint64_t)1 << k;
    }
    return true;
}

line_patterns *patterns_new(void)
{
    return new line_patterns{{}, new RE2::Set(pattern_options(), RE2::UNANCHORED), {}, {}, true,
                             {}, 0, {}, 0, patterns_start_allowance_ns, false};
}

}  // namespace

bool patterns_check(const char *const *texts, size_t count, size_t *refused, char *why,
                    size_t whysize)
{
    line_patterns *patterns = patterns_new();
    bool taken = patterns_read(texts, count, patterns, refused, why, whysize);
    patterns_free(patterns);
    return taken;
}

line_patterns *patterns_compile(const char *const *texts, size_t count, size_t *refused,
                                char *why, size_t whysize)
{
    line_patterns *patterns = patterns_new();
    if (!patterns_read(texts, count, patterns, refused, why, whysize)) {
        patterns_free(patterns);
        return 0;
    }
    // Held to so few instructions, the program and the automaton's room
    // for their states fit many times over in the memory they may take.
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
    if (patterns->spent)
        return -1;
    size_t length = SIZE_MAX;
    long first = -1;
    for (size_t i = 0; i < patterns->plain.size() && first < 0; i++)
        if (patterns->plain[i].form != NEEDS_MATCHER &&
            plain_matches(patterns->plain[i], line, &length))
            first = (long)i;
    // Only a pattern before that one could still take the line.
    if (patterns->of_set.empty() || (first >= 0 && patterns->of_set[0] > first))
        return first;
    if (length == SIZE_MAX)
        length = strlen(line);
    // Where every pattern before the first match found has a filter and
    // the line passes none, the matcher could only say no.
    if (patterns->filtered) {
        bool may = false;
        for (uint64_t left = patterns->by_first[(unsigned char)line[0]]; left && !may;
             left &= left - 1) {
            size_t i = (size_t)__builtin_ctzll(left);
            if (first >= 0 && patterns->of_set[i] > first)
                break;
            may = needle_found(patterns->filters[i], line, length);
        }
        if (!may)
            return first;
    }
    long long start = monotonic_ns();
    re2::StringPiece text(line, length);
    // Most lines match nothing, and a pass that only asks whether any
    // pattern matches ends at the first match; only then is it worth
    // learning which.
    RE2::Set::ErrorInfo error = {RE2::Set::kNoError};
    if (patterns->set->Match(text, 0, &error) &&
        patterns->set->Match(text, &patterns->matched, &error))
        for (int i : patterns->matched)
            if (first < 0 || patterns->of_set[(size_t)i] < first)
                first = patterns->of_set[(size_t)i];
    // Out of memory, the automaton tells no match, and a line it cannot
    // finish may hold one.
    if (error.kind != RE2::Set::kNoError)
        patterns->spent = true;
    // A match takes no longer than the worst its line can cost, twice what
    // the costliest bytes took when measured; any time past that went to
    // other processes the system ran meanwhile.
    long long took = monotonic_ns() - start;
    long long worst = ((long long)length + 1) * (4000 + 16 * patterns->instructions);
    patterns->used_ns += took < worst ? took : worst;
    patterns->allowed_ns +=
        patterns_line_allowance_ns + patterns_byte_allowance_ns * (long long)length;
    if (patterns->used_ns > patterns->allowed_ns)
        patterns->spent = true;
    return first;
}

bool patterns_matcher_spent(const line_patterns *patterns)
{
    return patterns->spent;
}
