/*
 * Makes and reads the marks by which an inner run names its folders to an outer one. marks_offer
 * puts the token and the pipe's identity into the environment, marks_asked takes the token out
 * again in the inner run if the identity is that of its own pipe, and mark_write and mark_read
 * turn a folder into a mark and back. Both of these go by plain_byte, so a byte the writer would
 * have encoded makes the reader refuse the folder.
 */
#include "mark.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform.h"

namespace {

const char variable[] = "HUECAP_MARKS";
const char opening[] = "\033]huecap;";
const size_t opening_length = sizeof opening - 1;
const char hex[] = "0123456789abcdef";

// strchr would also find the NUL that ends hex, so a NUL is turned away first.
int hex_value(char c)
{
    const char *at = c ? strchr(hex, c) : 0;
    if (at)
        return (int)(at - hex);
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// A byte of the folder that goes in as it is: printable ASCII that cannot
// end the sequence, its field or its own code.
bool plain_byte(unsigned char c)
{
    return c > ' ' && c < 0x7f && c != '%' && c != ';';
}

}  // namespace

int marks_offer(int read_fd, char token[mark_token_length + 1])
{
    unsigned char bytes[mark_token_length / 2];
    char identity[pipe_identity_max];
    // An offer inherited from an outer run must go on failure too, and the empty token keeps
    // mark_read from taking a mark as this run's.
    if (random_bytes(bytes, sizeof bytes) != 0 || pipe_identity(read_fd, identity) != 0) {
        marks_withdraw();
        token[0] = '\0';
        return 0;
    }
    for (size_t i = 0; i < sizeof bytes; i++) {
        token[2 * i] = hex[bytes[i] >> 4];
        token[2 * i + 1] = hex[bytes[i] & 15];
    }
    token[mark_token_length] = '\0';
    char value[mark_token_length + sizeof identity + 2];
    snprintf(value, sizeof value, "%s:%s", token, identity);
    if (setenv(variable, value, 1) != 0) {
        marks_withdraw();
        token[0] = '\0';
        return 0;
    }
    return 1;
}

void marks_withdraw(void)
{
    unsetenv(variable);
}

int marks_asked(const char *pipe, char token[mark_token_length + 1])
{
    token[0] = '\0';
    const char *value = getenv(variable);
    // The length is checked first, so that the byte after the token is there to be read.
    if (!value || strlen(value) <= mark_token_length || value[mark_token_length] != ':' || !*pipe)
        return 0;
    for (size_t i = 0; i < mark_token_length; i++)
        if (!strchr(hex, value[i]) || !value[i])
            return 0;
    if (strcmp(value + mark_token_length + 1, pipe) != 0)
        return 0;
    memcpy(token, value, mark_token_length);
    token[mark_token_length] = '\0';
    return 1;
}

size_t mark_write(const char *token, const char *folder, char out[mark_max])
{
    // The bound keeps the mark within mark_max: at worst each byte of the folder takes three, and
    // 44 more go around them. out gets no NUL.
    if (folder[0] != '/' || strlen(folder) >= PATH_MAX)
        return 0;
    size_t n = 0;
    memcpy(out, opening, opening_length);
    n += opening_length;
    memcpy(out + n, token, mark_token_length);
    n += mark_token_length;
    out[n++] = ';';
    for (const unsigned char *p = (const unsigned char *)folder; *p; p++) {
        if (plain_byte(*p)) {
            out[n++] = (char)*p;
        } else {
            out[n++] = '%';
            out[n++] = hex[*p >> 4];
            out[n++] = hex[*p & 15];
        }
    }
    out[n++] = '\033';
    out[n++] = '\\';
    return n;
}

size_t mark_read(const char *token, const char *line, size_t length, char folder[PATH_MAX],
                 int *ours)
{
    *ours = 0;
    if (length < opening_length || memcmp(line, opening, opening_length) != 0)
        return 0;
    // The whole sequence goes, whatever it holds, up to its end.
    const char *end = (const char *)memchr(line + opening_length, '\033', length - opening_length);
    if (!end || end + 1 >= line + length || end[1] != '\\')
        return 0;
    size_t mark_length = (size_t)(end - line) + 2;
    const char *p = line + opening_length;
    // A mark with another token, or with no folder, still gives its length, so that it can be
    // taken off, with *ours left at 0.
    if (!token[0] || (size_t)(end - p) <= mark_token_length + 1 ||
        memcmp(p, token, mark_token_length) != 0 || p[mark_token_length] != ';')
        return mark_length;
    size_t n = 0;
    for (p += mark_token_length + 1; p < end; p++) {
        int c = (unsigned char)*p;
        if (*p == '%') {
            // Both digits must lie before end. "%2f" gives 2 << 4 | 15, which is 47, a slash.
            int high = p + 2 < end ? hex_value(p[1]) : -1;
            int low = high >= 0 ? hex_value(p[2]) : -1;
            if (low < 0)
                return mark_length;
            c = high << 4 | low;
            p += 2;
        } else if (!plain_byte((unsigned char)c)) {
            return mark_length;
        }
        // An encoded NUL would cut the folder short, and one byte stays free for the NUL at its
        // end. After a refusal folder may hold a part of the path, so it counts only when *ours is
        // set.
        if (c == 0 || n + 1 >= PATH_MAX)
            return mark_length;
        folder[n++] = (char)c;
    }
    folder[n] = '\0';
    *ours = n > 0 && folder[0] == '/';
    return mark_length;
}
