#include "colour.h"

#include <string.h>

#include "console.h"

colours_t colours = {CYAN, YELLOW, LIGHTRED, LIGHTBLUE};

static text_info ti;

// The three kinds of coloured line are those that match these POSIX
// extended patterns, tried in this order:
//   file, line, message     ^(.{1,}):([0-9]{1,}):(.{1,})$
//   header ending in colon  ^(.{1,}):(.{1,}):$
//   recursive make          ^make(.{0,})\[([0-9]{1,})\]:(.{1,})$
// They are matched by hand: regexec made up a third of a coloured replay.
// A test holds these matchers to regexec on the patterns above.

static int is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Some ":<digits>:" with a character before it and one after it.
static int match_file_line_message(const char *s, size_t n)
{
    for (size_t j = 2; j + 2 <= n; j++) {
        if (s[j] != ':' || !is_digit(s[j - 1]))
            continue;
        size_t k = j - 1;
        while (k > 0 && is_digit(s[k - 1]))
            k--;
        if (k >= 2 && s[k - 1] == ':')
            return 1;
    }
    return 0;
}

// Ends in ':' with another ':' that has a character on each side of it.
static int match_header(const char *s, size_t n)
{
    if (n < 4 || s[n - 1] != ':')
        return 0;
    return memchr(s + 1, ':', n - 3) != 0;
}

// "make", anything, "[<digits>]:" and at least one character more.
static int match_make(const char *s, size_t n)
{
    if (n < 4 || memcmp(s, "make", 4) != 0)
        return 0;
    for (size_t k = 4; k < n; k++) {
        if (s[k] != '[')
            continue;
        size_t m = k + 1;
        while (m < n && is_digit(s[m]))
            m++;
        if (m > k + 1 && m + 2 < n && s[m] == ']' && s[m + 1] == ':')
            return 1;
    }
    return 0;
}

line_kind classify_line(const char *line)
{
    size_t n = strlen(line);
    if (match_file_line_message(line, n)) {
        // Any colon in the file name shifts both, so the message is what
        // follows the second colon.
        const char *rest = strchr(strchr(line, ':') + 1, ':') + 1;
        return strstr(rest, "warning:") ? LINE_WARNING : LINE_ERROR;
    }
    if (match_header(line, n))
        return LINE_INFO;
    if (match_make(line, n))
        return LINE_MAKE;
    return LINE_PLAIN;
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
