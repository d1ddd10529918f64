/*
 * Prints error lines on standard error and makes printable copies of outside text. warn prints its
 * message as it stands, so such text goes through shown_text first.
 */
#include "report.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

const char *const program_name = "huecap";

void die(const char *message)
{
    warn(message);
    exit(255);
}

void warn(const char *message)
{
    fprintf(stderr, "Error: %s\n", message);
}

// The length of the well-formed UTF-8 character of two bytes or more at
// p that is no C1 control, or 0.
static size_t utf8_length(const unsigned char *p)
{
    size_t n;
    if (p[0] >= 0xc2 && p[0] <= 0xdf)
        n = 2;
    else if (p[0] >= 0xe0 && p[0] <= 0xef)
        n = 3;
    else if (p[0] >= 0xf0 && p[0] <= 0xf4)
        n = 4;
    else
        return 0;
    // Keeps the lead byte's value bits: the mask is 0x1f for n = 2, 0x0f for 3, 0x07 for 4.
    unsigned long code = p[0] & (0x7f >> n);
    for (size_t k = 1; k < n; k++) {
        // The string's closing NUL fails here too, so a character cut short is never read past the
        // end.
        if ((p[k] & 0xc0) != 0x80)
            return 0;
        code = code << 6 | (p[k] & 0x3f);
    }
    // Indexed by n. 0xa0 instead of 0x80 shuts out U+0080 to U+009F; the others refuse overlong
    // forms.
    static const unsigned long smallest[] = {0, 0, 0xa0, 0x800, 0x10000};
    if (code < smallest[n] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return 0;
    return n;
}

char *shown_text(const char *text)
{
    // No byte takes more than the four of "M-^[".
    char *shown = (char *)malloc(strlen(text) * 4 + 1);
    if (!shown)
        die("Out of memory!");
    char *out = shown;
    for (const unsigned char *p = (const unsigned char *)text; *p;) {
        size_t n = *p >= 0x80 ? utf8_length(p) : 0;
        if (n) {
            memcpy(out, p, n);
            out += n;
            p += n;
            continue;
        }
        // Only one byte is taken, so the next is tried afresh as a lead byte.
        unsigned c = *p++;
        if (c >= 0x80) {
            *out++ = 'M';
            *out++ = '-';
            c -= 0x80;
        }
        if (c < 0x20 || c == 0x7f) {
            *out++ = '^';
            // Flipping this bit turns 0x1b into '[' and 0x7f into '?'.
            c ^= 0x40;
        }
        *out++ = (char)c;
    }
    *out = '\0';
    return shown;
}
