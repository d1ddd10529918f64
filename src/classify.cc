#include "classify.h"

#include <stdlib.h>
#include <string.h>

#include "report.h"

// The rules, in the order they are tried, are the rows of the README's
// table of colours (and the man page's list of kinds), which a test holds
// to this code. All of them are read in one walk over the line, by hand:
// regexec made up a third of a coloured replay. The comments say why a
// rule stands where it does; tests/posix_kinds.h holds the walk to regular
// expressions of the file-line, header and recursive make lines.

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
    bool file_line = false;         // FILE:LINE: and a message, or FILE:LINE:COL:
    bool context = false;           // its location followed by two blanks
    bool bare_location = false;     // "file:line:column:" and nothing more
    size_t message = none;          // where what follows its location begins
    bool warning = false;           // "warning:" after the second colon
    bool note = false;              // "note:" after the second colon
    bool make = false;              // "make", anything, "[N]:" and more
    size_t first_colon_blank = none;  // the first ": "
    size_t inner_colon = none;      // the first colon after the first character
    size_t paren_location = none;   // the colon after the first "FILE(LINE)"
    size_t time_colon = none;       // the second colon of the last time of day
    bool linker_failure = false;    // ": undefined reference to " and the like
    // Where the file-line location lies: the colon after its file, and the
    // end of its line number or column.
    size_t location_colon = none, location_end = none;
    size_t paren_open = none;       // the "(" of the first "FILE(LINE)" location
    size_t first_time = none;       // the second colon of the first time of day
    size_t file_after = 0;          // just past the last ": " before the file-line location
    size_t first_escape = none;     // the first ESC, of any kind
};

// Compares no further than the first difference, so never past the end of s.
int starts_with(const char *s, const char *prefix)
{
    while (*prefix)
        if (*s++ != *prefix++)
            return 0;
    return 1;
}

// The linker's reasons for failing that follow a file or a symbol: the
// line has no location of the file-line kind, or only "x.c:(.text+0x0):".
bool linker_failure_at(const char *p)
{
    return (p[2] == 'u' && starts_with(p, ": undefined reference to ")) ||
           (p[2] == 'm' && starts_with(p, ": multiple definition of ")) ||
           (p[2] == 'e' && starts_with(p, ": error adding symbols: "));
}

// p is just past "file:line:"; past the column too, if there is one.
const char *past_column(const char *p)
{
    const char *q = p;
    while (is_digit(*q))
        q++;
    return q > p && *q == ':' ? q + 1 : p;
}

// Whether the word [word, end) ends in "Warning": Python's categories
// ("DeprecationWarning") and Node's.
bool names_a_warning(const char *word, const char *end)
{
    return end - word >= 7 && memcmp(end - 7, "Warning", 7) == 0;
}

// The kind a word after the location names, other than "warning:" and
// "note:": Python's categories ("x.py:6: DeprecationWarning: text") and
// cppcheck's severities ("x.c:2:46: style: text"); p is past the location.
// LINE_ERROR when it names none.
line_kind category_at(const char *p)
{
    if (*p++ != ' ')
        return LINE_ERROR;
    const char *word = p;
    while (is_name_char(*p))
        p++;
    if (*p != ':')
        return LINE_ERROR;
    size_t n = (size_t)(p - word);
    if (names_a_warning(word, p))
        return LINE_WARNING;
    static const struct {
        const char *word;
        line_kind kind;
    } severities[] = {
        {"style", LINE_WARNING}, {"performance", LINE_WARNING}, {"portability", LINE_WARNING},
        {"information", LINE_NOTE},
    };
    for (const auto &sv : severities)
        if (n == strlen(sv.word) && memcmp(word, sv.word, n) == 0)
            return sv.kind;
    return LINE_ERROR;
}

// Whether s is a line of autoconf's log, "configure:N:" or
// "config.status:N:".
bool autoconf_log_line(const char *s)
{
    const char *p = starts_with(s, "configure:") ? s + 10 : starts_with(s, "config.status:") ? s + 14 : 0;
    if (!p || !is_digit(*p))
        return false;
    while (is_digit(*p))
        p++;
    return *p == ':';
}

// File-line lines that report no fault but autoconf's (its log's): a test
// that googletest skipped ("t.cc:4: Skipped"), automake's files, and make
// 4.1's "Makefile:3: recipe for target 'all' failed", which repeats a
// failure as its "*** [all] Error 1" does. message is what follows the
// location.
bool quiet_file_line(const char *message)
{
    // automake's "configure.ac:3: installing './compile'"
    if (strcmp(message, " Skipped") == 0 || starts_with(message, " installing '"))
        return true;
    if (!starts_with(message, " recipe for target '"))
        return false;
    size_t n = strlen(message);
    return n > 28 && strcmp(message + n - 8, "' failed") == 0;
}

// rustc's "thread 'main' panicked at src/main.rs:2:5:" (newer ones name
// the thread's id too, "thread 'main' (25695) panicked at"), its message
// on the next line.
bool rust_panic(const char *s)
{
    return starts_with(s, "thread '") && strstr(s + 8, " panicked at ") != 0;
}

// A ninja status line, "[3/40] " and what it runs: the command of a step,
// never its messages.
bool ninja_status(const char *s)
{
    if (*s++ != '[' || !is_digit(*s))
        return false;
    while (is_digit(*s))
        s++;
    if (*s++ != '/' || !is_digit(*s))
        return false;
    while (is_digit(*s))
        s++;
    return s[0] == ']' && s[1] == ' ';
}

// Whether the colon at i is the first of a time of day, H:MM:SS or
// HH:MM:SS (hours to 23, minutes to 59, seconds to 60), maybe with a
// fraction after it: no colon or character of a name just before the hour
// (but ISO 8601's "T" after a date), no digit just after the seconds.
// "x:12:30:45" and "prog.f08:14:10:" stay locations.
bool clock_time_at(const char *s, size_t i)
{
    const char *m = s + i + 1;
    if (!is_digit(m[0]) || !is_digit(m[1]) || m[2] != ':' || !is_digit(m[3]) || !is_digit(m[4]) ||
        is_digit(m[5]))
        return false;
    size_t h = i;
    while (h > 0 && i - h < 3 && is_digit(s[h - 1]))
        h--;
    if (h == i || i - h > 2)
        return false;
    if (h > 0 && (s[h - 1] == ':' || (is_name_char(s[h - 1]) &&
                                      !(s[h - 1] == 'T' && h > 1 && is_digit(s[h - 2])))))
        return false;
    int hour = i - h == 2 ? (s[h] - '0') * 10 + (s[h + 1] - '0') : s[h] - '0';
    return hour <= 23 && m[0] <= '5' && (m[3] <= '5' || (m[3] == '6' && m[4] == '0'));
}

// Whether the colon at i ends an MSVC location, FILE(L), FILE(L,C),
// FILE(L-L), FILE(L,C-C) or FILE(L,C,L,C), with blanks before the "(" and
// before the colon or none, and FILE is not empty; and where its "(" is.
bool ends_paren_location(const char *s, size_t i, size_t *open)
{
    size_t k = i;
    while (k >= 1 && is_blank(s[k - 1]))
        k--;
    if (k < 1 || s[k - 1] != ')')
        return false;
    k--;
    // The marks between the numbers, last first.
    char marks[4];
    int count = 0;
    for (;;) {
        size_t digits_end = k;
        while (k > 0 && is_digit(s[k - 1]))
            k--;
        if (k == digits_end || k == 0)
            return false;
        char c = s[--k];
        if (c == '(')
            break;
        if ((c != ',' && c != '-') || count == 3)
            return false;
        marks[count++] = c;
    }
    // In the order written: "", ",", "-", ",-" and ",,," are the forms.
    bool form = count <= 1 ||
                (count == 2 && marks[1] == ',' && marks[0] == '-') ||
                (count == 3 && marks[0] == ',' && marks[1] == ',' && marks[2] == ',');
    size_t file_end = k;
    while (file_end > 0 && is_blank(s[file_end - 1]))
        file_end--;
    if (!form || file_end == 0)
        return false;
    *open = k;
    return true;
}

void scan_line(const char *s, scan_t *r)
{
    // GNU make is gmake where make is another one (the BSDs).
    const size_t make_prefix = starts_with(s, "make") ? 4 : starts_with(s, "gmake") ? 5 : 0;
    size_t second_colon = none;
    int colons = 0;
    size_t i = 0;
    for (;; i++) {
        // Only colons and ESC matter; strcspn passes the rest fastest.
        i += strcspn(s + i, ":\033");
        if (s[i] == '\0')
            break;
        if (s[i] == '\033') {
            if (r->first_escape == none)
                r->first_escape = i;
            if (s[i + 1] == '[') {
                r->coloured = true;
                return;
            }
            continue;
        }

        // The colons of a time are no colons to any rule, as if they
        // were some other character: build tools and test runners print
        // times on every line ("[04:21:41] Starting build"), and none is
        // a file and a line.
        if (clock_time_at(s, i)) {
            i += 3;
            r->time_colon = i;
            if (r->first_time == none)
                r->first_time = i;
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
            if (k >= 2 && s[k - 1] == ':' && k - 1 != r->time_colon) {
                const char *message = past_column(s + i + 1);
                r->file_line = true;
                r->context = is_blank(message[0]) && is_blank(message[1]);
                // "file:line:" alone is no such line; "file:line:column:" is.
                r->bare_location = message[0] == '\0';
                r->message = message - s;
                r->location_colon = k - 1;
                r->location_end = message > s + i + 1 ? r->message - 1 : i;
            }
        }
        // The colon that ended the location's number is not before it.
        if (next == ' ' && !r->file_line)
            r->file_after = i + 2;
        if (r->paren_location == none && i >= 4 && ends_paren_location(s, i, &r->paren_open))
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
            if (k < i - 1 && k >= make_prefix + 1 && s[k - 1] == '[')
                r->make = true;
        }
        if (next == ' ' && linker_failure_at(s + i))
            r->linker_failure = true;
    }
    r->length = i;
}

// Whether text[..end) reads as a frame's place: it starts with no blank
// and ends in ")" or a digit. Node's last frame before an error's fields
// ends in " {", and one in a list of them in ",".
bool frame_text(const char *text, const char *end)
{
    if (text >= end || is_blank(*text))
        return false;
    const char *last = end - 1;
    while (last > text && is_blank(*last))
        last--;
    if (last > text && (*last == '{' || *last == ',')) {
        last--;
        while (last > text && is_blank(*last))
            last--;
    }
    return *last == ')' || is_digit(*last);
}

// The indented lines under a message that point at places or add to
// it; n is the length of the line.
bool indented_note(const char *s, size_t n)
{
    if (!is_blank(s[0]))
        return false;
    const char *end = s + n;
    while (is_blank(*s))
        s++;
    // A frame of a stack trace: Node's "at f (file.js:3:9)", Java's
    // "at a.B.f(B.java:12)", a Rust backtrace's "at /src/x.rs:689:5", and
    // a sanitizer's "#0 0x55ee78d11f02 in main x.c:2:53" or
    // "#0 main x.c:4:59 (tsan+0xd0176)".
    if (starts_with(s, "at ") && s[3] != '=' && frame_text(s + 3, end))
        return true;
    if (s[0] == '#' && is_digit(s[1])) {
        const char *p = s + 1;
        while (is_digit(*p))
            p++;
        if (starts_with(p, " 0x") || (p[0] == ' ' && frame_text(p + 1, end)))
            return true;
    }
    if (starts_with(s, "--> ") || starts_with(s, "::: "))
        return s[4] != '\0' && !is_blank(s[4]);
    if (starts_with(s, "= note:") || starts_with(s, "= help:"))
        return true;
    if (!starts_with(s, "File \""))
        return false;
    const char *line = strstr(s + 6, "\", line ");
    return line && is_digit(line[8]);
}

// Whether s is "[TARGET] " and why make gave it up ("Error 2",
// "Interrupt", "Segmentation fault"), s[0] being the "[".
bool failed_target(const char *s)
{
    const char *end = s[0] == '[' && s[1] ? strstr(s + 2, "] ") : 0;
    return end && end[2] != '\0';
}

// make's own "***" lines; colon is the first ": ", n the length of the line. A target
// whose failure make was told to ignore ("make: [T] Error 1 (ignored)")
// stopped nothing, so it is no error either.
bool make_stars(const char *s, size_t colon, size_t n, line_kind *kind)
{
    // GNU make is gmake where make is another one (the BSDs).
    size_t name = starts_with(s, "make") ? 4 : starts_with(s, "gmake") ? 5 : 0;
    if (name == 0 || colon == none)
        return false;
    for (size_t k = name; k < colon; k++)
        if (is_blank(s[k]))
            return false;
    const char *message = s + colon + 2;
    const char ignored[] = " (ignored)";
    const size_t ignored_length = sizeof ignored - 1;
    size_t left = n - (colon + 2);
    if (left > ignored_length && strcmp(s + n - ignored_length, ignored) == 0 &&
        failed_target(message)) {
        *kind = LINE_PLAIN;
        return true;
    }
    if (!starts_with(message, "*** "))
        return false;
    message += 4;
    if (strcmp(message, "Waiting for unfinished jobs....") == 0)
        *kind = LINE_MAKE;
    else
        *kind = failed_target(message) ? LINE_PLAIN : LINE_ERROR;
    return true;
}

// A program's own message, "NAME: " and its kind, with no place; colon
// is the first ": ".
line_kind program_message(const char *s, size_t colon)
{
    if (colon == none || colon == 0)
        return LINE_PLAIN;
    for (size_t k = 0; k < colon; k++)
        if (is_blank(s[k]))
            return LINE_PLAIN;
    const char *message = s + colon + 2;
    if (starts_with(message, "error: ") || starts_with(message, "fatal error: ") ||
        starts_with(message, "cannot find ") || starts_with(message, "internal compiler error: ") ||
        starts_with(message, "error while loading shared libraries: ") ||
        strcmp(message, "all warnings being treated as errors") == 0)
        return LINE_ERROR;
    // A shell that found no such command: "sh: 1: cc: not found",
    // "bash: line 1: cc: command not found", or a script's name in place
    // of the shell's; but not what the type and hash built-ins say of a
    // command a script looks for.
    if (colon >= 2 && s[colon - 2] == 's' && s[colon - 1] == 'h' && !strstr(message, "type: ") &&
        !strstr(message, "hash: ")) {
        size_t n = strlen(message);
        if ((n > 11 && strcmp(message + n - 11, ": not found") == 0) ||
            (n > 19 && strcmp(message + n - 19, ": command not found") == 0))
            return LINE_ERROR;
        // Its other failures name the script's line: "/bin/sh: 1: cd:
        // can't cd to /x", "bash: line 1: cd: /x: No such file or directory".
        const char *p = starts_with(message, "line ") ? message + 5 : message;
        if (is_digit(*p)) {
            while (is_digit(*p))
                p++;
            if (starts_with(p, ": ") && p[2] != '\0')
                return LINE_ERROR;
        }
    }
    // autoconf's "configure: WARNING: unrecognized options: ...".
    if (starts_with(message, "warning: ") || starts_with(message, "WARNING: "))
        return LINE_WARNING;
    if (starts_with(message, "note: "))
        return LINE_NOTE;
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
        {"error", LINE_ERROR, true}, {"fatal error", LINE_ERROR, false}, {"fatal", LINE_ERROR, false},
        {"Error", LINE_ERROR, false}, {"warning", LINE_WARNING, true},
        {"Warning", LINE_WARNING, false}, {"note", LINE_NOTE, false}, {"Note", LINE_NOTE, false},
        {"help", LINE_NOTE, false}, {"ERROR", LINE_ERROR, false},
        {"WARNING", LINE_WARNING, false},
    };
    // Most lines start with none of the words' first letters.
    switch (s[0]) {
    case 'e': case 'f': case 'E': case 'w': case 'W': case 'n': case 'N': case 'h':
        break;
    default:
        return LINE_PLAIN;
    }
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

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}

// Past the word at p, big or small letters, or null.
const char *past_word(const char *p, const char *word)
{
    while (*word)
        if (lower(*p++) != *word++)
            return 0;
    return p;
}

// The canonical form of MSVC's and MSBuild's messages after the origin's
// colon, at p: "[SUBCATEGORY ]CATEGORY[ CODE] :", blanks or none before
// the colon, any case. After a location the category may be a note
// ("note", "info") and the code anything without a blank or colon (tsc's
// TS2322 too); after a tool's name or a file without a location, as
// "LINK : ", only an error or a warning, and the code letters and digits,
// so that "EXEC : error : x" is one and prose "x : error messages: y" not.
line_kind canonical_message(const char *p, bool located)
{
    while (is_blank(*p))
        p++;
    // cl's "fatal error" and "Command line warning".
    const char *q = past_word(p, "fatal ");
    if (!q)
        q = past_word(p, "command line ");
    if (q)
        p = q;
    static const struct {
        const char *word;
        line_kind kind;
    } categories[] = {
        {"error", LINE_ERROR}, {"warning", LINE_WARNING}, {"note", LINE_NOTE}, {"info", LINE_NOTE},
    };
    line_kind kind = LINE_PLAIN;
    for (const auto &c : categories)
        if ((located || c.kind != LINE_NOTE) && (q = past_word(p, c.word)) != 0) {
            kind = c.kind;
            p = q;
            break;
        }
    if (kind == LINE_PLAIN)
        return LINE_PLAIN;
    if (is_blank(*p)) {
        while (is_blank(*p))
            p++;
        const char *code = p;
        if (located) {
            while (*p && *p != ':' && !is_blank(*p))
                p++;
        } else {
            while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'))
                p++;
            const char *digits = p;
            while (is_digit(*p))
                p++;
            if (p > code && (digits == code || p == digits))
                return LINE_PLAIN;
        }
        while (is_blank(*p))
            p++;
    }
    return *p == ':' ? kind : LINE_PLAIN;
}

// After "FILE(LINE):" (colon at the colon), the canonical form.
line_kind paren_message(const char *s, size_t colon)
{
    return canonical_message(s + colon + 1, true);
}

// Whether the colon at i is a drive's, "C:" and a slash, at the start of
// a word or after MSBuild's "N>".
bool drive_colon(const char *s, size_t i)
{
    return i >= 1 && ((s[i - 1] >= 'A' && s[i - 1] <= 'Z') || (s[i - 1] >= 'a' && s[i - 1] <= 'z')) &&
           (i == 1 || is_blank(s[i - 2]) || s[i - 2] == '>') && (s[i + 1] == '\\' || s[i + 1] == '/');
}

// A tool's or a file's message without a location in the canonical form:
// "cl : Command line warning D9002 : text", "NMAKE : fatal error U1077:
// text", "MSBuild : error MSB1009: text", "x.vcxproj : error MSB4057:
// text". The origin is the text before the first colon (but a drive's),
// not only blanks, and ends in a blank; first is the scan's inner colon,
// colon its first ": ".
line_kind origin_message(const char *s, size_t first, size_t colon)
{
    if (colon == none || colon < 2 || !is_blank(s[colon - 1]) || s[0] == ':')
        return LINE_PLAIN;
    if (first != colon && !(drive_colon(s, first) && !memchr(s + first + 1, ':', colon - first - 1)))
        return LINE_PLAIN;
    size_t k = 0;
    while (k < colon && is_blank(s[k]))
        k++;
    if (k == colon)
        return LINE_PLAIN;
    return canonical_message(s + colon + 1, false);
}

// MSVC's linker: "main.obj : error LNK2019: text", "LINK : fatal error
// LNK1181: text"; colon is the first ": ".
line_kind linker_message(const char *s, size_t colon)
{
    if (colon == none || colon < 2 || s[colon - 1] != ' ')
        return LINE_PLAIN;
    const char *p = s + colon + 2;
    line_kind kind = message_kind(p, &p);
    if (kind == LINE_NOTE || !starts_with(p, " LNK"))
        return LINE_PLAIN;
    const char *code = p += 4;
    while (is_digit(*p))
        p++;
    return p > code && *p == ':' ? kind : LINE_PLAIN;
}

// Python's "json.decoder.JSONDecodeError: text"; colon is the first ": ".
// Node's name a code too: "TypeError [ERR_INVALID_ARG_TYPE]: text".
bool exception_line(const char *s, size_t colon)
{
    if (colon == none || !is_name_char(s[0]) || is_digit(s[0]))
        return false;
    size_t name = 0;
    while (name < colon && (is_name_char(s[name]) || s[name] == '.'))
        name++;
    if (name < colon) {
        // " [CODE]" and nothing more before the colon.
        if (s[name] != ' ' || s[name + 1] != '[' || s[colon - 1] != ']')
            return false;
        for (size_t k = name + 2; k < colon - 1; k++)
            if (!is_name_char(s[k]))
                return false;
    }
    return (name >= 5 && memcmp(s + name - 5, "Error", 5) == 0) ||
           (name >= 9 && memcmp(s + name - 9, "Exception", 9) == 0);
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
const char *past_count(const char *p, const char *word, bool *some)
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

// clang's "2 warnings and 1 error generated.", and javac's "2 errors" or
// "1 warning" alone: an error when an error is counted, else a warning
// when one is.
line_kind summary(const char *s)
{
    bool errors = false, warnings = false;
    const char *p = past_count(s, "error", &errors);
    bool one_count = true;
    if (!p && (p = past_count(s, "warning", &warnings)) != 0 && starts_with(p, " and ")) {
        p = past_count(p + 5, "error", &errors);
        one_count = false;
    }
    if (!p || (strcmp(p, " generated.") != 0 && !(one_count && *p == '\0')))
        return LINE_PLAIN;
    return errors ? LINE_ERROR : warnings ? LINE_WARNING : LINE_PLAIN;
}

// tsc's "Found 3 errors in 2 files.", "Found 1 error."
bool found_errors(const char *s)
{
    bool some = false;
    const char *p = starts_with(s, "Found ") ? past_count(s + 6, "error", &some) : 0;
    return p && some && (*p == '\0' || *p == ' ' || *p == '.');
}

// An include chain's line that ends in ":N,", with something before the
// colon after start; time_colon is the scan's.
bool include_chain(const char *s, size_t n, size_t time_colon)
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
    return k < n - 1 && k >= start + 2 && s[k - 1] == ':' && k - 1 != time_colon;
}

// A sanitizer's own headline, "==25653==ERROR: AddressSanitizer: ...".
line_kind sanitizer_message(const char *s)
{
    if (!starts_with(s, "=="))
        return LINE_PLAIN;
    const char *p = s + 2;
    while (is_digit(*p))
        p++;
    if (p == s + 2 || !starts_with(p, "=="))
        return LINE_PLAIN;
    p += 2;
    return starts_with(p, "ERROR:") ? LINE_ERROR : starts_with(p, "WARNING:") ? LINE_WARNING : LINE_PLAIN;
}

// Node's "(node:24113) DeprecationWarning: text".
bool node_warning(const char *s)
{
    if (!starts_with(s, "(node:") || !is_digit(s[6]))
        return false;
    const char *p = s + 6;
    while (is_digit(*p))
        p++;
    if (!starts_with(p, ") "))
        return false;
    p += 2;
    // Most name a code first: "(node:24113) [DEP0005] DeprecationWarning:".
    if (*p == '[') {
        const char *code_end = strchr(p, ']');
        if (!code_end || code_end[1] != ' ')
            return false;
        p = code_end + 2;
    }
    const char *word = p;
    while (is_name_char(*p))
        p++;
    return *p == ':' && names_a_warning(word, p);
}

// A test that failed, or a run of tests that did: go test's "--- FAIL:
// TestAdd (0.00s)" and "FAIL\texample.com/gt\t0.003s" (its tabs blanks by
// now) or "FAIL" alone, cargo test's "test tests::it_fails ... FAILED"
// (with -q "tests::it_fails --- FAILED") and "test result: FAILED. ...",
// googletest's "[  FAILED  ] ..."; n is the length of s.
bool test_failure(const char *s, size_t n)
{
    if (n > 11 && s[n - 1] == 'D' && strcmp(s + n - 11, " --- FAILED") == 0) {
        for (size_t k = 0; k < n - 11; k++)
            if (is_blank(s[k]))
                return false;
        return true;
    }
    switch (s[0]) {
    case '-':
        return starts_with(s, "--- FAIL: ");
    case 'F':
        return starts_with(s, "FAIL") && (s[4] == '\0' || s[4] == ' ');
    case '[':
        return starts_with(s, "[  FAILED  ] ");
    case 't':
        return starts_with(s, "test result: FAILED.") ||
               (starts_with(s, "test ") && n > 16 && strcmp(s + n - 11, " ... FAILED") == 0);
    default:
        return false;
    }
}

// A sanitizer's last word on what it found: "SUMMARY: AddressSanitizer:
// heap-use-after-free ...".
bool sanitizer_summary(const char *s)
{
    if (!starts_with(s, "SUMMARY: "))
        return false;
    const char *word = s + 9;
    const char *p = word;
    while (is_name_char(*p))
        p++;
    return p - word > 9 && memcmp(p - 9, "Sanitizer", 9) == 0 && p[0] == ':';
}

// The messages of other compilers and build tools. Most lines are turned down by their first character, so that the
// built-in kinds cost next to nothing more per line for being many.
line_kind tool_message(const char *s, const scan_t &scan)
{
    line_kind kind = LINE_PLAIN;
    if (scan.paren_location != none)
        kind = paren_message(s, scan.paren_location);
    if (kind == LINE_PLAIN)
        kind = s[0] == 'C' ? cmake_message(s) : leading_message(s);
    if (kind == LINE_PLAIN)
        kind = linker_message(s, scan.first_colon_blank);
    if (kind == LINE_PLAIN)
        kind = origin_message(s, scan.inner_colon, scan.first_colon_blank);
    if (kind != LINE_PLAIN)
        return kind;
    if (exception_line(s, scan.first_colon_blank) || test_failure(s, scan.length))
        return LINE_ERROR;
    switch (s[0]) {
    case '-':
        return starts_with(s, "-- Configuring incomplete, errors occurred!") ? LINE_ERROR : LINE_PLAIN;
    case 'S':
        return sanitizer_summary(s) ? LINE_ERROR : LINE_PLAIN;
    case '=':
        return sanitizer_message(s);
    case '(':
        return node_warning(s) ? LINE_WARNING : LINE_PLAIN;
    case 'E':
        return strcmp(s, "Errors while running CTest") == 0 ? LINE_ERROR : LINE_PLAIN;
    case 'F':
        return starts_with(s, "FAILED: ") || found_errors(s) ? LINE_ERROR : LINE_PLAIN;
    case 'n':
        return starts_with(s, "ninja: build stopped: ") ? LINE_ERROR : LINE_PLAIN;
    case 'I':
    case ' ':
    case '\t':
        return include_chain(s, scan.length, scan.time_colon) ? LINE_INFO : LINE_PLAIN;
    default:
        return is_digit(s[0]) ? summary(s) : LINE_PLAIN;
    }
}

// make's "make: Target 'all' not remade because of errors.", as its
// "make[1]: Target ..." is a line of a recursive make's.
bool make_gave_up(const char *s)
{
    return (starts_with(s, "make: ") && starts_with(s + 6, "Target '")) ||
           (starts_with(s, "gmake: ") && starts_with(s + 7, "Target '"));
}

// The kind of a line by the rules after the user's kinds.
line_kind built_in_kind(const char *line, const scan_t &s)
{
    // A ninja status line runs a command, whose arguments may hold
    // anything ("-DVERSION=\"1:2:3\"").
    if (line[0] == '[' && ninja_status(line))
        return LINE_PLAIN;
    // Before the file-line messages: rustc's "  --> src/main.rs:2:13" and
    // a stack trace's frames hold places, but each goes with the message
    // above it, which it would turn into a run of errors.
    if (indented_note(line, s.length))
        return LINE_NOTE;
    // Also before them: "make: *** [Makefile:2: all] Error 2" holds a
    // place, but repeats a failure whose cause is the message above it,
    // which the user should find first; the line that says why make
    // stopped ("No rule to make target 'x'.  Stop.") is that cause.
    line_kind make;
    if (make_stars(line, s.first_colon_blank, s.length, &make))
        return make;
    if (line[0] == 'S' && sanitizer_summary(line))
        return LINE_ERROR;
    if (s.file_line) {
        // An MSVC location first, and "FILE:LINE:" in its message
        // ("x.targets(3,5): warning MSB3073: \"cc a.c:3:4\" failed"); a
        // "warning:" after the second colon still makes a warning.
        if (s.paren_location < s.location_colon && !s.warning) {
            line_kind msvc = paren_message(line, s.paren_location);
            if (msvc != LINE_PLAIN)
                return msvc;
        }
        // "foo.c:3: note: see warning: x" stays a warning.
        if (s.warning)
            return LINE_WARNING;
        const char *message = line + s.message;
        // autoconf's log of its checks ("configure:4123: checking for gcc")
        // reports no fault but its errors and warnings.
        if (autoconf_log_line(line)) {
            if (starts_with(message, " WARNING:"))
                return LINE_WARNING;
            if (!starts_with(message, " error:"))
                return LINE_PLAIN;
        } else if (quiet_file_line(message)) {
            return LINE_PLAIN;
        }
        // Ends in a colon, as a header would, but is the failure.
        if (rust_panic(line))
            return LINE_ERROR;
        // gfortran's "w.f90:2:14:" heads the message under it.
        if (s.bare_location)
            return LINE_INFO;
        line_kind category = category_at(message);
        if (category != LINE_ERROR)
            return category;
        // Notes and gcc's "foo.cc:12:7:   required from here" explain the
        // error above them; coloured as errors, a clean build would look red.
        return s.note || s.context ? LINE_NOTE : LINE_ERROR;
    }
    // Ends in ':' with another ':' that has a character on each side of it.
    size_t n = s.length;
    bool header = n >= 4 && line[n - 1] == ':' && s.inner_colon != none && s.inner_colon <= n - 3;
    // After the file-line messages, so that "make[1]: foo.c:3: warning: x"
    // is the warning; make's own "make[1]: warning: ..." keeps make's colour.
    if ((s.make && !header) || make_gave_up(line))
        return LINE_MAKE;
    // The messages below name no place but are what failed the build
    // ("collect2: error: ...", "CMake Error at CMakeLists.txt:3 (project):");
    // before the headers, which some of them would otherwise be, and after
    // the file-line messages, so that "warning: foo.c:12: text" is the
    // file-line error it reads as.
    line_kind program = program_message(line, s.first_colon_blank);
    if (program != LINE_PLAIN)
        return program;
    if (s.linker_failure)  // ld -Wl,--warn-unresolved-symbols says warning
        return strstr(line, ": warning: ") ? LINE_WARNING : LINE_ERROR;
    line_kind tool = tool_message(line, s);
    if (tool != LINE_PLAIN)
        return tool;
    // "foo.c: In function 'main':", and the last line of an include chain,
    // whose first and middle lines end in a comma (taken above).
    return header ? LINE_INFO : LINE_PLAIN;
}

// Whether an error or warning line is a tool's summary of the messages
// above it, or its last word on the run, rather than a message: a count,
// clang's, javac's, tsc's, rustc's and cargo's; ninja's failed step and
// stop; cc1's "all warnings being treated as errors", which makes no
// warning an error by itself; a sanitizer's summary of its report; and
// the totals of a run of tests, whose failures each have a line of their
// own ("--- FAIL: TestAdd", "[  FAILED  ] Suite.Name (0 ms)").
bool summary_line(const char *s, const scan_t &scan)
{
    bool some;
    switch (s[0]) {
    case 'F':
        return starts_with(s, "FAILED: ") || found_errors(s) || strcmp(s, "FAIL") == 0 ||
               starts_with(s, "FAIL ");
    case 'n':
        return starts_with(s, "ninja: build stopped: ");
    case 'e':
        return starts_with(s, "error: aborting due to ") || starts_with(s, "error: could not compile ") ||
               starts_with(s, "error: test failed, ");
    case 'w': {
        // rustc's "warning: 2 warnings emitted", cargo's "warning: `x`
        // (bin "x") generated 2 warnings" and the same with "(run `cargo
        // fix ...` to apply 1 suggestion)" after it.
        if (!starts_with(s, "warning: "))
            return false;
        const char *p = past_count(s + 9, "warning", &some);
        if (p && strcmp(p, " emitted") == 0)
            return true;
        const char *generated = strstr(s + 9, " generated ");
        return generated && past_count(generated + 11, "warning", &some) != 0;
    }
    case 'S':
        return sanitizer_summary(s);
    case 't':
        return starts_with(s, "test result: ");
    case '[':
        // googletest's "[  FAILED  ] 1 test, listed below:", and the list
        // under it: its failures named again, without their times.
        return starts_with(s, "[  FAILED  ] ") && !(scan.length > 4 && strcmp(s + scan.length - 4, " ms)") == 0);
    default:
        if (is_digit(s[0]))
            return summary(s) != LINE_PLAIN;
        return scan.first_colon_blank != none &&
               strcmp(s + scan.first_colon_blank, ": all warnings being treated as errors") == 0;
    }
}

// Line and column numbers longer than this are no numbers a compiler gives,
// and would not fit an unsigned long everywhere.
const size_t digits_max = 9;

// The number s[from, to), or false when it is none a compiler writes.
bool number_at(const char *s, size_t from, size_t to, unsigned long *value)
{
    if (to <= from || to - from > digits_max)
        return false;
    unsigned long v = 0;
    for (size_t k = from; k < to; k++) {
        if (!is_digit(s[k]))
            return false;
        v = v * 10 + (unsigned long)(s[k] - '0');
    }
    *value = v;
    return true;
}

// make's "***" lines and its ignored failures, "make: *** [Makefile:3:
// x] Interrupt" and "make[1]: [Makefile:2: all] Error 1 (ignored)": the
// makefile they name in their text is no message's location.
bool make_own_line(const char *s, size_t first_colon_blank)
{
    size_t name = starts_with(s, "make") ? 4 : starts_with(s, "gmake") ? 5 : 0;
    if (name == 0 || first_colon_blank == none)
        return false;
    for (size_t k = name; k < first_colon_blank; k++)
        if (is_blank(s[k]))
            return false;
    const char *p = s + first_colon_blank + 2;
    return starts_with(p, "*** ") || p[0] == '[';
}

// Where the file whose name ends at s[end] begins, or false when none can
// end there; after is just past the last ": " before it.
bool file_start(const char *s, size_t end, size_t after, const scan_t &scan, size_t *start)
{
    if (make_own_line(s, scan.first_colon_blank))
        return false;
    size_t k = 0;
    while (is_blank(s[k]))
        k++;
    bool indented = k > 0;
    // A tag in brackets before it: ant's "    [javac] Foo.java:3: error:
    // x", a log's "[04:21:41] foo.c:3:5: error: x".
    if (s[k] == '[') {
        size_t j = k + 1;
        while (j < end && s[j] != ']' && !is_blank(s[j]))
            j++;
        if (j > k + 1 && j + 1 < end && s[j] == ']' && s[j + 1] == ' ')
            k = j + 2;
    }
    // A name holds no ": ": "vet: ./main.go:10:14:", "ld: note: foo.o:12:".
    if (after > k && after <= end)
        k = after;
    // MSBuild's number of the project, "1>C:\\src\\foo.cpp(3): ...".
    size_t digits = k;
    while (digits < end && is_digit(s[digits]))
        digits++;
    if (digits > k && digits < end && s[digits] == '>')
        k = digits + 1;
    // After a time of day ("12:03:44.120 bar.c:7:") and in rustc's panic
    // ("thread 'main' (17649) panicked at src/main.rs:7:14:") it is the
    // last word, or from a drive on ("2024-05-01T10:11:12.5Z C:\\Program
    // Files\\x.cpp(3):"); in an indented line it is a word of its own, so
    // that a frame's "at f (x.js:3:9)" names no file "at f (x.js", or a
    // path from a drive on (MSBuild's list of errors at its end).
    if ((scan.first_time != none && scan.first_time >= k && scan.first_time < end) ||
        (s[0] == 't' && rust_panic(s))) {
        size_t drive = none;
        for (size_t j = k; j + 2 < end && drive == none; j++)
            if (s[j + 1] == ':' && drive_colon(s, j + 1) && (j == k || is_blank(s[j - 1])))
                drive = j;
        for (size_t j = end; j > k && drive == none; j--) {
            if (is_blank(s[j - 1])) {
                k = j;
                break;
            }
        }
        if (drive != none)
            k = drive;
    } else if (indented && !(k + 2 < end && drive_colon(s, k + 1))) {
        for (size_t j = k; j < end; j++)
            if (is_blank(s[j]))
                return false;
    }
    while (k < end && is_blank(s[k]))
        k++;
    if (k >= end)
        return false;
    *start = k;
    return true;
}

// The file-line location, FILE:LINE: or FILE:LINE:COL:.
bool colon_place(const char *s, const scan_t &scan, message_place *p)
{
    size_t colon = scan.location_colon, start;
    size_t line_end = colon + 1;
    while (is_digit(s[line_end]))
        line_end++;
    unsigned long line, column = 0;
    if (!number_at(s, colon + 1, line_end, &line) ||
        (scan.location_end > line_end && !number_at(s, line_end + 1, scan.location_end, &column)) ||
        !file_start(s, colon, scan.file_after, scan, &start))
        return false;
    *p = message_place{start, colon - start, start, scan.location_end - start, line, column};
    return true;
}

// The MSVC location, FILE(L), FILE(L,C), FILE(L-L), FILE(L,C-C) or
// FILE(L,C,L,C): its first line and column.
bool paren_place(const char *s, const scan_t &scan, message_place *p)
{
    size_t open = scan.paren_open, start;
    size_t k = open + 1;
    while (is_digit(s[k]))
        k++;
    unsigned long line, column = 0;
    if (!number_at(s, open + 1, k, &line))
        return false;
    if (s[k] == ',') {
        size_t from = ++k;
        while (is_digit(s[k]))
            k++;
        if (!number_at(s, from, k, &column))
            return false;
    }
    // The end of the range, or the line and column it ends at.
    while (s[k] == ',' || s[k] == '-' || is_digit(s[k]))
        k++;
    size_t file_end = open;
    while (is_blank(s[file_end - 1]))
        file_end--;
    size_t after = 0;
    for (size_t j = file_end; j >= 2 && after == 0; j--)
        if (s[j - 2] == ':' && s[j - 1] == ' ')
            after = j;
    if (s[k] != ')' || !file_start(s, file_end, after, scan, &start))
        return false;
    *p = message_place{start, file_end - start, start, k + 1 - start, line, column};
    return true;
}

// rustc's pointer: FILE:LINE:COL from start to the end, read from its end,
// as the file may hold colons.
bool pointer_place(const char *s, size_t start, size_t n, message_place *p)
{
    size_t numbers_start[2], numbers_end[2], count = 0;
    size_t k = n;
    while (count < 2) {
        size_t end = k;
        while (k > start && is_digit(s[k - 1]))
            k--;
        if (k == end || end - k > digits_max || k <= start + 1 || s[k - 1] != ':') {
            k = end;
            break;
        }
        numbers_start[count] = k;
        numbers_end[count++] = end;
        k--;
    }
    if (count == 0 || is_blank(s[start]))
        return false;
    unsigned long first = 0, second = 0;
    number_at(s, numbers_start[count - 1], numbers_end[count - 1], &first);
    if (count == 2)
        number_at(s, numbers_start[0], numbers_end[0], &second);
    *p = message_place{start, k - start, start, n - start, first, second};
    return true;
}

// The location in the line the walk read, and whether it is a pointer.
bool place_of(const char *s, const scan_t &scan, message_place *p, bool *pointer)
{
    size_t k = 0;
    while (is_blank(s[k]))
        k++;
    *pointer = starts_with(s + k, "--> ") || starts_with(s + k, "::: ");
    if (*pointer)
        return pointer_place(s, k + 4, scan.length, p);
    message_place by_colon, by_paren;
    bool colon = scan.file_line && colon_place(s, scan, &by_colon);
    bool paren = scan.paren_open != none && paren_place(s, scan, &by_paren);
    if (!colon && !paren)
        return false;
    // Whichever ends first is the location; the other is in the message.
    bool colon_first =
        colon && (!paren || by_colon.span + by_colon.span_length < by_paren.span + by_paren.span_length);
    *p = colon_first ? by_colon : by_paren;
    return true;
}

bool is_message(line_kind kind)
{
    return kind == LINE_ERROR || kind == LINE_WARNING || kind == LINE_NOTE;
}

// The reading of a line: its kind by the compiler's own colours, then
// given (the caller's kind) or the user's kinds, tried before every other
// built-in kind; a colour of the user's around the compiler's would mix
// the two as much as one of huecap's. any_place: its place, whatever its
// kind.
line_reading reading_of(const char *line, own_kinds_t *own, const line_kind *given,
                        bool any_place = false)
{
    scan_t s;
    scan_line(line, &s);
    line_reading r = {};
    if (s.coloured) {
        r.kind = LINE_COLOURED;
        return r;
    }
    r.escape_free = s.first_escape == none ? s.length : s.first_escape;
    if (any_place) {
        r.located = place_of(line, s, &r.place, &r.pointer);
        return r;
    }
    if (given)
        r.kind = *given;
    else if (!own || !own_kind_of(own, line, &r.kind))
        r.kind = built_in_kind(line, s);
    if (!is_message(r.kind))
        return r;
    // A summary points at no place of its own.
    r.summary = r.kind != LINE_NOTE && summary_line(line, s);
    if (!r.summary)
        r.located = place_of(line, s, &r.place, &r.pointer);
    return r;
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
        warn("The patterns of [kinds] cost too much on this output; they are tried no more!");
        patterns_free(own->patterns);
        own->patterns = 0;
    }
    return false;
}

void own_kinds_free(own_kinds_t *own)
{
    patterns_free(own->patterns);
    free((void *)own->kinds);
    *own = own_kinds_t{0, 0};
}

line_kind classify_line(const char *line)
{
    return reading_of(line, 0, 0).kind;
}

line_reading read_line_built_in(const char *line)
{
    return reading_of(line, 0, 0);
}

line_reading read_line_as(const char *line, line_kind kind)
{
    return reading_of(line, 0, &kind);
}

line_reading read_line_own(own_kinds_t *own, const char *line)
{
    return reading_of(line, own, 0);
}

int find_location(const char *line, size_t length, message_place *place)
{
    if (strlen(line) != length)
        return 0;
    line_reading r = reading_of(line, 0, 0, true);
    *place = r.place;
    return r.located;
}
