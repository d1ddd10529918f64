#include "colour.h"

#include <stdlib.h>
#include <string.h>

#include "console.h"
#include "report.h"

const colours_t built_in_colours = {CYAN, YELLOW, LIGHTRED, LIGHTBLUE, CYAN};

static text_info ti;

// The kind of a line is the first of these that fits it:
//   1. it holds ESC "[": the compiler's own colours           coloured
//      then the user's patterns of [kinds], in their order     their kind
//   2. an indented location pointer: blanks, then "--> " or
//      "::: " and a place (rustc), or File "...", line N
//      (Python)                                                note
//   3. file, line, message    ^(.{1,}):([0-9]{1,}):(.{1,})$
//        the message (what follows the second colon) holds
//        "warning:"                                            warning
//        else it holds "note:", or the location (file:line: or
//        file:line:column:) is followed by two blanks, as gcc's
//        "   required from here" lines are                     note
//        else                                                  error
//   4. recursive make         ^make(.{0,})\[([0-9]{1,})\]:(.{1,})$
//      when it is no header (7)                                make
//   5. a program's own message: a name without blanks, ": ",
//      then "error: ", "fatal error: " or "cannot find "       error
//      or "warning: " (ld's "warning: undefined reference")    warning
//      else ": undefined reference to " anywhere              error
//   6. the messages of other compilers and build tools:
//      at the start a message word and a colon: "error",
//        "error[CODE]", "fatal error", "Error"                 error
//        "warning", "warning[CODE]", "Warning"                 warning
//        "note", "help"                                        note
//      FILE(LINE) or FILE(LINE,COL), ":" (" :" too), a blank,
//        "error", "fatal error", "warning" or "note", maybe a
//        blank and a code, then ":"                            that kind
//      a dotted name ending in "Error" or "Exception", ": "    error
//      "CMake Error" and a blank or colon                      error
//      "CMake Warning", "CMake Deprecation Warning", the same  warning
//      "-- Configuring incomplete, errors occurred!"           error
//      "FAILED: ", "ninja: build stopped: "                    error
//      "N error(s) generated."                                 error
//      "N warning(s) generated."                               warning
//      "N warning(s) and M error(s) generated."                error
//      "In file included from X:N," and blanks, "from X:N,"    info
//   7. header ending in colon ^(.{1,}):(.{1,}):$               info
//   8. anything else                                           plain
// The three patterns, tried in the order 3, 7, 4, are the whole of the
// older rule; the rest only ever takes lines from it where it was wrong.
// Colour of ours around a compiler's own would mix the two, so 1 goes
// first. rustc's pointer "  --> src/main.rs:2:13" is a file-line line to
// the older rule, which made every rustc message end in an error, so 2
// goes before 3. Notes and gcc's context lines are file-line lines that it
// called errors, so a clean build looked red; a warning that mentions a
// note stays a warning. make's own lines ("make[1]: warning: ...") keep
// make's colour. The messages of 5 and 6 carry no file and line, so it
// left them plain (or, ending in a colon, headers), though they are what
// failed the build; CMake's "CMake Error at CMakeLists.txt:3 (project):"
// was such a header. A message word counts only at the start and after
// 3, so that "warning: foo.c:12: text" stays the file-line error it was.
// An include chain's first and middle lines end in a comma, its last in
// a colon; all of it is the one header.
//
// All of it is found in one walk over the line, by hand: regexec made up a
// third of a coloured replay. A test holds the walk to regexec on the three
// patterns.

namespace {

const size_t none = (size_t)-1;

int is_digit(char c)
{
    return c >= '0' && c <= '9';
}

int is_blank(char c)
{
    return c == ' ' || c == '\t';
}

int is_name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_';
}

// What the walk over a line finds.
struct scan_t {
    size_t length = 0;
    bool coloured = false;          // ESC "["
    bool file_line = false;         // pattern 3
    bool context = false;           // its location followed by two blanks
    bool warning = false;           // "warning:" after the second colon
    bool note = false;              // "note:" after the second colon
    bool make = false;              // pattern 4
    size_t first_colon_blank = none;  // the first ": "
    size_t inner_colon = none;      // the first colon after the first character
    size_t paren_location = none;   // the colon after the first "FILE(LINE)"
    bool undefined_reference = false;
};

// Compares no further than the first difference, so never past the end of s.
int starts_with(const char *s, const char *prefix)
{
    while (*prefix)
        if (*s++ != *prefix++)
            return 0;
    return 1;
}

// p is just past "file:line:".
bool blanks_after_location(const char *p)
{
    const char *q = p;
    while (is_digit(*q))
        q++;
    if (q > p && *q == ':')
        p = q + 1;  // the column
    return is_blank(p[0]) && is_blank(p[1]);
}

// Whether the colon at i ends "FILE(LINE)" or "FILE(LINE,COL)", with a
// blank before it or none, and FILE is not empty.
bool ends_paren_location(const char *s, size_t i)
{
    size_t k = i;
    if (k >= 1 && s[k - 1] == ' ')
        k--;
    if (k < 1 || s[k - 1] != ')')
        return false;
    k--;
    for (int numbers = 0; numbers < 2; numbers++) {
        size_t digits_end = k;
        while (k > 0 && is_digit(s[k - 1]))
            k--;
        if (k == digits_end || k == 0)
            return false;
        if (s[k - 1] == '(')
            return k >= 2;
        if (s[k - 1] != ',' || numbers == 1)
            return false;
        k--;
    }
    return false;
}

void scan_line(const char *s, scan_t *r)
{
    const bool make_prefix = starts_with(s, "make");
    size_t second_colon = none;
    int colons = 0;
    size_t i = 0;
    for (;; i++) {
        // Only colons and ESC matter; strcspn passes the rest fastest.
        i += strcspn(s + i, ":\033");
        if (s[i] == '\0')
            break;
        if (s[i] == '\033') {
            if (s[i + 1] == '[') {
                r->coloured = true;
                return;
            }
            continue;
        }

        char next = s[i + 1];
        if (++colons == 2)
            second_colon = i;
        if (i >= 1 && r->inner_colon == none)
            r->inner_colon = i;
        if (next == ' ' && r->first_colon_blank == none)
            r->first_colon_blank = i;
        // Some ":<digits>:" with a character before it and one after it;
        // the first such is the location.
        if (!r->file_line && i >= 3 && next != '\0' && is_digit(s[i - 1])) {
            size_t k = i - 1;
            while (k > 0 && is_digit(s[k - 1]))
                k--;
            if (k >= 2 && s[k - 1] == ':') {
                r->file_line = true;
                r->context = blanks_after_location(s + i + 1);
            }
        }
        if (r->paren_location == none && i >= 4 && ends_paren_location(s, i))
            r->paren_location = i;
        // Words that end in this colon, wholly after the second one.
        if (second_colon != none) {
            if (i >= second_colon + 8 && memcmp(s + i - 7, "warning", 7) == 0)
                r->warning = true;
            if (i >= second_colon + 5 && memcmp(s + i - 4, "note", 4) == 0)
                r->note = true;
        }
        // "make", anything, "[<digits>]:" and at least one character more.
        if (make_prefix && !r->make && next != '\0' && s[i - 1] == ']') {
            size_t k = i - 1;
            while (is_digit(s[k - 1]))
                k--;
            if (k < i - 1 && k >= 5 && s[k - 1] == '[')
                r->make = true;
        }
        if (next == ' ' && s[i + 2] == 'u' && starts_with(s + i, ": undefined reference to "))
            r->undefined_reference = true;
    }
    r->length = i;
}

// Rule 2.
bool location_pointer(const char *s)
{
    if (!is_blank(s[0]))
        return false;
    while (is_blank(*s))
        s++;
    if (starts_with(s, "--> ") || starts_with(s, "::: "))
        return s[4] != '\0' && !is_blank(s[4]);
    if (!starts_with(s, "File \""))
        return false;
    const char *line = strstr(s + 6, "\", line ");
    return line && is_digit(line[8]);
}

// Rule 5 but for undefined references; colon is the first ": ".
line_kind program_message(const char *s, size_t colon)
{
    if (colon == none || colon == 0)
        return LINE_PLAIN;
    for (size_t k = 0; k < colon; k++)
        if (is_blank(s[k]))
            return LINE_PLAIN;
    const char *message = s + colon + 2;
    if (starts_with(message, "error: ") || starts_with(message, "fatal error: ") ||
        starts_with(message, "cannot find "))
        return LINE_ERROR;
    if (starts_with(message, "warning: "))
        return LINE_WARNING;
    return LINE_PLAIN;
}

// The kind a message word names, and where it ends in p, or LINE_PLAIN.
// Longer words go first, so that "fatal error" is not taken for less.
line_kind message_kind(const char *p, const char **end)
{
    static const struct {
        const char *word;
        line_kind kind;
    } words[] = {
        {"fatal error", LINE_ERROR}, {"error", LINE_ERROR},
        {"warning", LINE_WARNING}, {"note", LINE_NOTE},
    };
    for (const auto &w : words)
        if (starts_with(p, w.word)) {
            *end = p + strlen(w.word);
            return w.kind;
        }
    return LINE_PLAIN;
}

// At the start of the line: a message word, maybe a code in brackets for
// rustc's error[E0425] and warning[...], then a colon.
line_kind leading_message(const char *s)
{
    static const struct {
        const char *word;
        line_kind kind;
        bool code;
    } words[] = {
        {"error", LINE_ERROR, true}, {"fatal error", LINE_ERROR, false},
        {"Error", LINE_ERROR, false}, {"warning", LINE_WARNING, true},
        {"Warning", LINE_WARNING, false}, {"note", LINE_NOTE, false}, {"help", LINE_NOTE, false},
    };
    for (const auto &w : words) {
        if (s[0] != w.word[0] || !starts_with(s, w.word))
            continue;
        const char *p = s + strlen(w.word);
        if (w.code && *p == '[') {
            const char *code = ++p;
            while (is_name_char(*p) || *p == '-')
                p++;
            if (p == code || *p++ != ']')
                return LINE_PLAIN;
        }
        return *p == ':' ? w.kind : LINE_PLAIN;
    }
    return LINE_PLAIN;
}

// After "FILE(LINE):" (colon at the colon): a blank, the kind, maybe a
// blank and a code such as C2065 or TS2322, then a colon.
line_kind paren_message(const char *s, size_t colon)
{
    const char *p = s + colon + 1;
    if (*p++ != ' ')
        return LINE_PLAIN;
    line_kind kind = message_kind(p, &p);
    if (kind == LINE_PLAIN)
        return LINE_PLAIN;
    if (*p == ' ') {
        const char *code = ++p;
        while (*p && *p != ':' && !is_blank(*p))
            p++;
        if (p == code)
            return LINE_PLAIN;
    }
    return *p == ':' ? kind : LINE_PLAIN;
}

// Python's "json.decoder.JSONDecodeError: text"; colon is the first ": ".
bool exception_line(const char *s, size_t colon)
{
    if (colon == none || !is_name_char(s[0]) || is_digit(s[0]))
        return false;
    for (size_t k = 0; k < colon; k++)
        if (!is_name_char(s[k]) && s[k] != '.')
            return false;
    return (colon >= 5 && memcmp(s + colon - 5, "Error", 5) == 0) ||
           (colon >= 9 && memcmp(s + colon - 9, "Exception", 9) == 0);
}

line_kind cmake_message(const char *s)
{
    static const struct {
        const char *head;
        line_kind kind;
    } heads[] = {
        {"CMake Error", LINE_ERROR},
        {"CMake Warning", LINE_WARNING},
        {"CMake Deprecation Warning", LINE_WARNING},
    };
    for (const auto &h : heads) {
        size_t n = strlen(h.head);
        if (strncmp(s, h.head, n) == 0 && (s[n] == ' ' || s[n] == ':'))
            return h.kind;
    }
    return LINE_PLAIN;
}

// Past "N word" or "N words" at p, or null; *some tells whether N is
// more than 0.
const char *counted(const char *p, const char *word, bool *some)
{
    const char *q = p;
    bool nonzero = false;
    while (is_digit(*q))
        nonzero |= *q++ != '0';
    if (q == p || *q++ != ' ' || !starts_with(q, word))
        return 0;
    *some = nonzero;
    q += strlen(word);
    return *q == 's' ? q + 1 : q;
}

// clang's "2 warnings and 1 error generated.": an error when an error is
// counted, else a warning when one is.
line_kind summary(const char *s)
{
    bool errors = false, warnings = false;
    const char *p = counted(s, "error", &errors);
    if (!p && (p = counted(s, "warning", &warnings)) != 0 && starts_with(p, " and "))
        p = counted(p + 5, "error", &errors);
    if (!p || strcmp(p, " generated.") != 0)
        return LINE_PLAIN;
    return errors ? LINE_ERROR : warnings ? LINE_WARNING : LINE_PLAIN;
}

// An include chain's line that ends in ":N,", with something before the
// colon after start.
bool include_chain(const char *s, size_t n)
{
    size_t start;
    if (starts_with(s, "In file included from ")) {
        start = 22;
    } else {
        start = 0;
        while (is_blank(s[start]))
            start++;
        if (start == 0 || !starts_with(s + start, "from "))
            return false;
        start += 5;
    }
    if (n < start + 4 || s[n - 1] != ',')
        return false;
    size_t k = n - 1;
    while (k > start && is_digit(s[k - 1]))
        k--;
    return k < n - 1 && k >= start + 2 && s[k - 1] == ':';
}

// Rule 6. Most lines are turned down by their first character, so that the
// built-in kinds cost next to nothing more per line for being many.
line_kind tool_message(const char *s, const scan_t &scan)
{
    line_kind kind = LINE_PLAIN;
    if (scan.paren_location != none)
        kind = paren_message(s, scan.paren_location);
    if (kind == LINE_PLAIN)
        kind = s[0] == 'C' ? cmake_message(s) : leading_message(s);
    if (kind != LINE_PLAIN)
        return kind;
    if (exception_line(s, scan.first_colon_blank))
        return LINE_ERROR;
    switch (s[0]) {
    case '-':
        return starts_with(s, "-- Configuring incomplete, errors occurred!") ? LINE_ERROR : LINE_PLAIN;
    case 'F':
        return starts_with(s, "FAILED: ") ? LINE_ERROR : LINE_PLAIN;
    case 'n':
        return starts_with(s, "ninja: build stopped: ") ? LINE_ERROR : LINE_PLAIN;
    case 'I':
    case ' ':
    case '\t':
        return include_chain(s, scan.length) ? LINE_INFO : LINE_PLAIN;
    default:
        return is_digit(s[0]) ? summary(s) : LINE_PLAIN;
    }
}

// The kind of a line by the user's kinds, tried after the compiler's own
// colours (a colour of the user's around them would mix the two as much as
// one of huecap's) and before every other built-in kind.
line_kind kind_of(const char *line, own_kinds_t *own)
{
    scan_t s;
    scan_line(line, &s);
    if (s.coloured)
        return LINE_COLOURED;
    line_kind own_kind;
    if (own && own_kind_of(own, line, &own_kind))
        return own_kind;
    if (location_pointer(line))
        return LINE_NOTE;
    if (s.file_line) {
        if (s.warning)
            return LINE_WARNING;
        return s.note || s.context ? LINE_NOTE : LINE_ERROR;
    }
    // Ends in ':' with another ':' that has a character on each side of it.
    size_t n = s.length;
    bool header = n >= 4 && line[n - 1] == ':' && s.inner_colon != none && s.inner_colon <= n - 3;
    if (s.make && !header)
        return LINE_MAKE;
    line_kind program = program_message(line, s.first_colon_blank);
    if (program != LINE_PLAIN)
        return program;
    if (s.undefined_reference)
        return LINE_ERROR;
    line_kind tool = tool_message(line, s);
    if (tool != LINE_PLAIN)
        return tool;
    return header ? LINE_INFO : LINE_PLAIN;
}

}  // namespace

bool own_kind_of(own_kinds_t *own, const char *line, line_kind *kind)
{
    if (!own->patterns)
        return false;
    long first = patterns_first_match(own->patterns, line);
    if (first >= 0) {
        *kind = own->kinds[first];
        return true;
    }
    if (patterns_matcher_spent(own->patterns)) {
        warn("The patterns of [kinds] have taken 2 s; they are tried no more!");
        patterns_free(own->patterns);
        own->patterns = 0;
    }
    return false;
}

void colouring_free(colouring_t *colouring)
{
    patterns_free(colouring->own_kinds.patterns);
    free((void *)colouring->own_kinds.kinds);
    colouring->own_kinds = own_kinds_t{0, 0};
}

line_kind classify_line(const char *line)
{
    return kind_of(line, 0);
}

line_kind line_kind_of(colouring_t *colouring, const char *line)
{
    return kind_of(line, &colouring->own_kinds);
}

int kind_colour(const colours_t *colours, line_kind kind)
{
    switch (kind) {
    case LINE_INFO:
        return colours->info;
    case LINE_WARNING:
        return colours->warning;
    case LINE_ERROR:
        return colours->error;
    case LINE_MAKE:
        return colours->make;
    case LINE_NOTE:
        return colours->note;
    default:
        return -1;
    }
}

void save_text_colour(void)
{
    gettextinfo(&ti);
}

void restore_text_colour(void)
{
    textattr(ti.normattr);
}

void colour_line(colouring_t *colouring, const char *line, size_t length)
{
    int colour = kind_colour(&colouring->colours, line_kind_of(colouring, line));
    if (colour >= 0)
        textcolor(colour);
    cwrite(line, length);
    restore_text_colour();
    cputs("\n");
}
