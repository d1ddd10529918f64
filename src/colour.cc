#include "colour.h"

#include <stdlib.h>
#include <string.h>

#include "console.h"
#include "link.h"
#include "report.h"

const colours_t built_in_colours = {CYAN, YELLOW, LIGHTRED, LIGHTBLUE, CYAN};

static text_info ti;

// The kind of a line is the first of these that fits it:
//   1. it holds ESC "[": the compiler's own colours           coloured
//      then the user's patterns of [kinds], in their order     their kind
//      then a ninja status line, "[N/M] " and a command        plain
//   2. an indented location pointer: blanks, then "--> " or
//      "::: " and a place (rustc), or File "...", line N
//      (Python); or blanks, then "= note:" or "= help:" (rustc);
//      or a frame of a stack trace: blanks, "at " or "#N " and
//      a place ending in ")" or a digit (then maybe " {" or
//      ","), or blanks and "#N 0x"                             note
//   3. make's own "***" lines: "make" or "gmake", a name without
//      blanks (such as "make[1]"), ": *** ", then
//        "[TARGET] Error N"                                    plain
//        "Waiting for unfinished jobs...."                     make
//        anything else                                         error
//      or, without "*** ", "[TARGET] Error N (ignored)"        plain
//   4. file, line, message    ^(.{1,}):([0-9]{1,}):(.{1,})$
//      where the colons of a time of day, H:MM:SS or HH:MM:SS,
//      count as no colons
//        the message (what follows the second colon) holds
//        "warning:"                                            warning
//        else "configure:N:" or "config.status:N:" but for
//        its "error:" and "WARNING:", "Skipped" alone,
//        "installing '" (automake), "recipe for target 'T'
//        failed" (make 4.1)                                    plain
//        else autoconf's "WARNING:"                            warning
//        else "thread '...' panicked at" (rustc)               error
//        else nothing follows the location but a column and a
//        colon (file:line:column:)                             info
//        else it begins with a word ending in "Warning:"
//        (Python's categories), or with "style:",
//        "performance:", "portability:" (cppcheck)             warning
//        or with "information:" (cppcheck)                     note
//        else it holds "note:", or the location (file:line: or
//        file:line:column:) is followed by two blanks, as gcc's
//        "   required from here" lines are                     note
//        else                                                  error
//   5. recursive make         ^make(.{0,})\[([0-9]{1,})\]:(.{1,})$
//      or the same from gmake, when it is no header (8)        make
//   6. a program's own message: a name without blanks, ": ",
//      then "error: ", "fatal error: ", "cannot find ",
//      "internal compiler error: " or "error while loading
//      shared libraries: "; or a shell's name or a script's
//      (ending in "sh") and the line ends in ": not found" or
//      ": command not found", but not from type or hash        error
//      or "warning: " (ld's "warning: undefined reference"),
//      or "WARNING: " (configure)                              warning
//      or "note: "                                             note
//      else ": undefined reference to ", ": multiple
//      definition of " or ": error adding symbols: " anywhere,
//      a warning when the line says ": warning: "              error
//   7. the messages of other compilers and build tools:
//      at the start a message word and a colon: "error",
//        "error[CODE]", "fatal error", "Error"                 error
//        "warning", "warning[CODE]", "Warning"                 warning
//        "note", "Note", "help"                                note
//        "ERROR", also after a sanitizer's "==PID=="           error
//        "WARNING", the same                                   warning
//      FILE(LINE) or FILE(LINE,COL), ":" (" :" too), a blank,
//        "error", "fatal error", "warning" or "note", maybe a
//        blank and a code, then ":"                            that kind
//      FILE, " : ", "error", "fatal error" or "warning", a
//        blank, "LNK" and digits, then ":" (MSVC's linker)     that kind
//      a dotted name ending in "Error" or "Exception", maybe
//      " [CODE]" (Node), ": "                                  error
//      "CMake Error" and a blank or colon                      error
//      "CMake Warning", "CMake Deprecation Warning", the same  warning
//      "-- Configuring incomplete, errors occurred!"           error
//      "FAILED: ", "ninja: build stopped: "                    error
//      "Errors while running CTest" alone                      error
//      "(node:PID) ", maybe "[CODE] ", a word ending in
//      "Warning:"                                              warning
//      "Found N error(s)", then the end, a blank or "." (tsc)  error
//      "N error(s) generated." or "N error(s)" alone           error
//      "N warning(s) generated." or "N warning(s)" alone       warning
//      "N warning(s) and M error(s) generated."                error
//        (a count of 0 counts for nothing)
//      "In file included from X:N," and blanks, "from X:N,"    info
//   8. header ending in colon ^(.{1,}):(.{1,}):$               info
//   9. anything else                                           plain
// The three patterns, tried in the order 4, 8, 5, are the whole of the
// older rule; the rest only ever takes lines from it where it was wrong.
// Colour of ours around a compiler's own would mix the two, so 1 goes
// first. rustc's pointer "  --> src/main.rs:2:13" is a file-line line to
// the older rule, which made every rustc message end in an error, so 2
// goes before 4. make's "*** [Makefile:2: all] Error 2" is a file-line
// line to the older rule, and repeats a failure whose cause is the message
// above it, which the user should find first; so 3 goes before 4, and the
// line that says why make stopped ("No rule to make target ...  Stop.")
// is the error. Build tools and test runners print times on every other
// line, and a time read as a file and a line made each of them a false
// error. A location alone heads the message under it (gfortran). Notes
// and gcc's context lines are file-line lines that it called errors, so a
// clean build looked red; a warning that mentions a note stays a warning.
// make's own lines ("make[1]: warning: ...") keep make's colour. The
// messages of 6 and 7 carry no file and line, so it left them plain (or,
// ending in a colon, headers), though they are what failed the build;
// CMake's "CMake Error at CMakeLists.txt:3 (project):" was such a header.
// A message word counts only at the start and after 4, so that
// "warning: foo.c:12: text" stays the file-line error it was. A stack
// trace's frames hold places, and the older rule made each one an error;
// a ninja status line runs a command, whose arguments may hold anything.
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
    bool file_line = false;         // pattern 4
    bool context = false;           // its location followed by two blanks
    bool bare_location = false;     // "file:line:column:" and nothing more
    size_t message = none;          // where what follows its location begins
    bool warning = false;           // "warning:" after the second colon
    bool note = false;              // "note:" after the second colon
    bool make = false;              // pattern 5
    size_t first_colon_blank = none;  // the first ": "
    size_t inner_colon = none;      // the first colon after the first character
    size_t paren_location = none;   // the colon after the first "FILE(LINE)"
    size_t time_colon = none;       // the second colon of the last time of day
    bool linker_failure = false;    // ": undefined reference to " and the like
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
            if (s[i + 1] == '[') {
                r->coloured = true;
                return;
            }
            continue;
        }

        // The colons of a time are no colons to any rule, as if they
        // were some other character.
        if (clock_time_at(s, i)) {
            i += 3;
            r->time_colon = i;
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

// Rule 2; n is the length of the line.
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

// Whether s ends in "[TARGET] Error N", s[0] being the "[".
bool failed_target(const char *s, size_t n)
{
    size_t k = n;
    while (k > 0 && is_digit(s[k - 1]))
        k--;
    return s[0] == '[' && k < n && k >= 9 && memcmp(s + k - 8, "] Error ", 8) == 0;
}

// Rule 3; colon is the first ": ", n the length of the line. A target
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
        failed_target(message, left - ignored_length)) {
        *kind = LINE_PLAIN;
        return true;
    }
    if (!starts_with(message, "*** "))
        return false;
    message += 4;
    if (strcmp(message, "Waiting for unfinished jobs....") == 0)
        *kind = LINE_MAKE;
    else
        *kind = failed_target(message, left - 4) ? LINE_PLAIN : LINE_ERROR;
    return true;
}

// Rule 6 but for undefined references; colon is the first ": ".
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
        starts_with(message, "error while loading shared libraries: "))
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
        {"error", LINE_ERROR, true}, {"fatal error", LINE_ERROR, false},
        {"Error", LINE_ERROR, false}, {"warning", LINE_WARNING, true},
        {"Warning", LINE_WARNING, false}, {"note", LINE_NOTE, false}, {"Note", LINE_NOTE, false},
        {"help", LINE_NOTE, false}, {"ERROR", LINE_ERROR, false},
        {"WARNING", LINE_WARNING, false},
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

// Rule 7. Most lines are turned down by their first character, so that the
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
    if (kind != LINE_PLAIN)
        return kind;
    if (exception_line(s, scan.first_colon_blank))
        return LINE_ERROR;
    switch (s[0]) {
    case '-':
        return starts_with(s, "-- Configuring incomplete, errors occurred!") ? LINE_ERROR : LINE_PLAIN;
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
    if (line[0] == '[' && ninja_status(line))
        return LINE_PLAIN;
    if (indented_note(line, s.length))
        return LINE_NOTE;
    line_kind make;
    if (make_stars(line, s.first_colon_blank, s.length, &make))
        return make;
    if (s.file_line) {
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
        if (rust_panic(line))
            return LINE_ERROR;
        if (s.bare_location)
            return LINE_INFO;
        line_kind category = category_at(message);
        if (category != LINE_ERROR)
            return category;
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
    if (s.linker_failure)  // ld -Wl,--warn-unresolved-symbols says warning
        return strstr(line, ": warning: ") ? LINE_WARNING : LINE_ERROR;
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
        warn("The patterns of [kinds] cost too much on this output; they are tried no more!");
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

void colour_line(const colours_t *colours, line_kind kind, const char *line, size_t length,
                 const line_link *link)
{
    int colour = kind_colour(colours, kind);
    if (colour >= 0)
        textcolor(colour);
    if (link) {
        cwrite(line, link->at);
        cwrite(link->start, link->start_length);
        cwrite(line + link->at, link->length);
        cwrite(link_end, link_end_length);
        cwrite(line + link->at + link->length, length - link->at - link->length);
    } else {
        cwrite(line, length);
    }
    restore_text_colour();
    cputs("\n");
}
