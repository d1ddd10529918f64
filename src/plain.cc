/*
 * Finds whether a line holds escape sequences and, if so, makes a copy without them and reads that
 * copy again. A line with none is passed through uncopied with the reading it came with. The copy
 * lives in a buffer the caller keeps from line to line and frees at the end, so the text handed
 * back may point into it.
 */
#include "plain.h"

#include <stdlib.h>
#include <string.h>

#include "report.h"

size_t strip_escapes(const char *text, size_t length, char *out)
{
    size_t n = 0;
    size_t i = 0;
    while (i < length) {
        const char *esc = (const char *)memchr(text + i, '\033', length - i);
        size_t plain = esc ? (size_t)(esc - text) - i : length - i;
        // The regions may overlap when out is text itself; n never passes i, so no unread byte is
        // overwritten.
        memmove(out + n, text + i, plain);
        n += plain;
        i += plain;
        if (i >= length)
            break;
        i++;  // the ESC
        if (i >= length)
            break;
        char kind = text[i++];
        if (kind == '[') {
            // Parameters and intermediates, then one final byte.
            while (i < length && (unsigned char)text[i] >= 0x20 && (unsigned char)text[i] <= 0x3f)
                i++;
            // In "\033[31mred\033[0m" this takes each m, and 3 of 12 bytes remain. A byte out of
            // range stays as text.
            if (i < length && (unsigned char)text[i] >= 0x40 && (unsigned char)text[i] <= 0x7e)
                i++;
        } else if ((unsigned char)kind >= 0x20 && (unsigned char)kind <= 0x2f) {
            // Intermediates, then one final byte: ESC "(B" and the like.
            while (i < length && (unsigned char)text[i] >= 0x20 && (unsigned char)text[i] <= 0x2f)
                i++;
            if (i < length)
                i++;
        } else if (kind == ']') {
            // Up to BEL or ESC "\".
            while (i < length && text[i] != '\007' && text[i] != '\033')
                i++;
            // An ESC without a backslash after it is left for the outer loop, which starts a new
            // sequence there.
            if (i < length && text[i] == '\007')
                i++;
            else if (i + 1 < length && text[i + 1] == '\\')
                i += 2;
        }
    }
    out[n] = '\0';
    return n;
}

void text_buffer_free(text_buffer *b)
{
    // Null and 0 let the buffer be used again: realloc of null allocates afresh.
    free(b->bytes);
    b->bytes = 0;
    b->capacity = 0;
}

bool holds_escape(const char *line, size_t length, const line_reading *reading)
{
    // Capped at length, so that the subtraction below cannot wrap around.
    size_t known = reading->escape_free < length ? reading->escape_free : length;
    return memchr(line + known, '\033', length - known) != 0;
}

const line_reading *uncoloured(const char *line, size_t length, const line_reading *reading,
                               line_reading *room, text_buffer *scratch, const char **plain,
                               size_t *plain_length)
{
    if (reading->kind != LINE_COLOURED && !holds_escape(line, length, reading)) {
        *plain = line;
        *plain_length = length;
        return reading;
    }
    if (scratch->capacity < length + 1) {
        char *bigger = (char *)realloc(scratch->bytes, length + 1);
        if (!bigger)
            die("Out of memory!");
        scratch->bytes = bigger;
        scratch->capacity = length + 1;
    }
    *plain_length = strip_escapes(line, length, scratch->bytes);
    *plain = scratch->bytes;
    // Its places were in the text with escapes.
    *room = reading->kind == LINE_COLOURED ? read_line_built_in(scratch->bytes)
                                           : read_line_as(scratch->bytes, reading->kind);
    return room;
}
