#include "location.h"

#include <stdlib.h>
#include <string.h>

#include "report.h"
#include "text.h"

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_upper(char c)
{
    return c >= 'A' && c <= 'Z';
}

}  // namespace

size_t strip_escapes(const char *text, size_t length, char *out)
{
    size_t n = 0;
    size_t i = 0;
    while (i < length) {
        const char *esc = (const char *)memchr(text + i, '\033', length - i);
        size_t plain = esc ? (size_t)(esc - text) - i : length - i;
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
            if (i < length && text[i] == '\007')
                i++;
            else if (i + 1 < length && text[i + 1] == '\\')
                i += 2;
        }
    }
    out[n] = '\0';
    return n;
}

size_t message_words(const char *line, size_t length, const message_place *place)
{
    size_t i = 0;
    if (place) {
        i = place->span + place->span_length;
        if (i + 1 < length && line[i] == ' ' && line[i + 1] == ':')
            i += 2;
        else if (i < length && line[i] == ':')
            i++;
        while (i < length && line[i] == ' ')
            i++;
    }
    static const char *const kind_words[] = {
        "fatal error", "error", "warning", "note", "remark", "Error", "Warning",
    };
    for (const char *word : kind_words) {
        if (!starts_with(line + i, length - i, word))
            continue;
        size_t k = i + strlen(word);
        if (k < length && line[k] == '[') {
            const char *close = (const char *)memchr(line + k, ']', length - k);
            if (!close)
                break;
            k = (size_t)(close - line) + 1;
        } else if (k < length && line[k] == ' ') {
            // A code such as C2065 or TS2322.
            size_t code = k + 1;
            while (code < length && (is_digit(line[code]) || is_upper(line[code])))
                code++;
            if (code > k + 1 && code < length && line[code] == ':')
                k = code;
        }
        if (k >= length || line[k] != ':')
            break;
        k++;
        while (k < length && line[k] == ' ')
            k++;
        return k;
    }
    return i;
}

void text_buffer_free(text_buffer *b)
{
    free(b->bytes);
    b->bytes = 0;
    b->capacity = 0;
}

const line_reading *uncoloured(const char *line, size_t length, const line_reading *reading,
                               line_reading *room, text_buffer *scratch, const char **plain,
                               size_t *plain_length)
{
    if (reading->kind != LINE_COLOURED && !memchr(line, '\033', length)) {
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
