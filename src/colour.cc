#include "colour.h"

#include <string.h>

#include "console.h"

colours_t colours = {CYAN, YELLOW, LIGHTRED, LIGHTBLUE, CYAN};

static text_info ti;

// The kind of a line is the first of these that fits it:
//   1. it holds ESC "[": the compiler's own colours           coloured
//   2. file, line, message    ^(.{1,}):([0-9]{1,}):(.{1,})$
//        the message (what follows the second colon) holds
//        "warning:"                                            warning
//        else it holds "note:", or the location (file:line: or
//        file:line:column:) is followed by two blanks, as gcc's
//        "   required from here" lines are                     note
//        else                                                  error
//   3. recursive make         ^make(.{0,})\[([0-9]{1,})\]:(.{1,})$
//      when it is no header (5)                                make
//   4. a program's own message: a name without blanks, ": ",
//      then "error: ", "fatal error: " or "cannot find "       error
//      or "warning: " (ld's "warning: undefined reference")    warning
//      else ": undefined reference to " anywhere              error
//   5. header ending in colon ^(.{1,}):(.{1,}):$               info
//   6. anything else                                           plain
// The three patterns, tried in the order 2, 5, 3, are the whole of the
// older rule; the rest only ever takes lines from it where it was wrong.
// Colour of ours around a compiler's own would mix the two, so 1 goes
// first. Notes and gcc's context lines are file-line lines that it called
// errors, so a clean build looked red; a warning that mentions a note
// stays a warning. make's own lines ("make[1]: warning: ...") keep make's
// colour. The messages of 4 carry no file and line, so it left them plain
// (or, ending in a colon, headers), though they are what failed the build.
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

// What the walk over a line finds.
struct scan_t {
    size_t length = 0;
    bool coloured = false;          // ESC "["
    bool file_line = false;         // pattern 2
    bool context = false;           // its location followed by two blanks
    bool warning = false;           // "warning:" after the second colon
    bool note = false;              // "note:" after the second colon
    bool make = false;              // pattern 3
    size_t first_colon_blank = none;  // the first ": "
    size_t inner_colon = none;      // the first colon after the first character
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

// Rule 4 but for undefined references; colon is the first ": ".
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

}  // namespace

line_kind classify_line(const char *line)
{
    scan_t s;
    scan_line(line, &s);
    if (s.coloured)
        return LINE_COLOURED;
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
    return header ? LINE_INFO : LINE_PLAIN;
}

int kind_colour(line_kind kind)
{
    switch (kind) {
    case LINE_INFO:
        return colours.info;
    case LINE_WARNING:
        return colours.warning;
    case LINE_ERROR:
        return colours.error;
    case LINE_MAKE:
        return colours.make;
    case LINE_NOTE:
        return colours.note;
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

void colour_line(const char *line, size_t length)
{
    int colour = kind_colour(classify_line(line));
    if (colour >= 0)
        textcolor(colour);
    cwrite(line, length);
    restore_text_colour();
    cputs("\n");
}
