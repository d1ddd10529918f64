/*
 * Appends text, characters, numbers and percent-encoded paths to an out_buffer, all through
 * out_add, which calls out_grow when room runs out. utf8_next stands apart: it decodes one
 * character and touches no buffer.
 */
#include "out_buffer.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "report.h"

void out_grow(out_buffer *b, size_t length)
{
    // A zeroed buffer starts at 256 bytes. With 250 held and 10 to add, 261 are needed, so the
    // size doubles to 512. Growing can move the bytes, so pointers into them do not outlast it.
    size_t capacity = b->capacity ? b->capacity : 256;
    while (b->length + length + 1 > capacity)
        capacity *= 2;
    char *grown = (char *)realloc(b->bytes, capacity);
    if (!grown)
        die("Out of memory!");
    b->bytes = grown;
    b->capacity = capacity;
}

void out_text(out_buffer *b, const char *text)
{
    out_add(b, text, strlen(text));
}

void out_char(out_buffer *b, char c)
{
    out_add(b, &c, 1);
}

void out_number(out_buffer *b, unsigned long n)
{
    char digits[24];
    char *p = digits + sizeof digits;
    // Digits are laid down from the last to the first, and the loop runs once even for 0, which
    // gives "0".
    do
        *--p = (char)('0' + n % 10);
    while ((n /= 10) != 0);
    out_add(b, p, (size_t)(digits + sizeof digits - p));
}

void out_free(out_buffer *b)
{
    free(b->bytes);
    memset(b, 0, sizeof *b);
}

void out_path_encoded(out_buffer *b, const char *path, size_t length)
{
    static const char hex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)path[i];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~' || c == '/') {
            out_char(b, (char)c);
        } else {
            char code[3] = {'%', hex[c >> 4], hex[c & 15]};
            out_add(b, code, 3);
        }
    }
}

long utf8_next(const char *text, size_t length, size_t *size)
{
    const unsigned char *p = (const unsigned char *)text;
    *size = 1;
    // The first byte is read before length is looked at, so length must be at least 1.
    if (p[0] < 0x80)
        return p[0];
    size_t n;
    long c, least;
    if ((p[0] & 0xe0) == 0xc0) {
        n = 2, c = p[0] & 0x1f, least = 0x80;
    } else if ((p[0] & 0xf0) == 0xe0) {
        n = 3, c = p[0] & 0x0f, least = 0x800;
    } else if ((p[0] & 0xf8) == 0xf0) {
        n = 4, c = p[0] & 0x07, least = 0x10000;
    } else {
        return -1;
    }
    if (n > length)
        return -1;
    for (size_t i = 1; i < n; i++) {
        if ((p[i] & 0xc0) != 0x80)
            return -1;
        c = (c << 6) | (p[i] & 0x3f);
    }
    // C0 80 decodes to 0, below the 0x80 where two-byte characters start, and is refused as
    // overlong.
    if (c < least || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
        return -1;
    *size = n;
    return c;
}
