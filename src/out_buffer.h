// Bytes gathered for one write: a command, a line of JSON, a report's
// piece. It grows as needed; the run ends when memory runs out.
#pragma once

#include <stddef.h>
#include <string.h>

struct out_buffer {
    char *bytes;
    size_t length;
    size_t capacity;
};

// Makes room for length more bytes and a NUL.
void out_grow(out_buffer *b, size_t length);
inline void out_add(out_buffer *b, const char *bytes, size_t length)
{
    if (b->length + length + 1 > b->capacity)
        out_grow(b, length);
    if (length)
        memcpy(b->bytes + b->length, bytes, length);
    b->length += length;
    b->bytes[b->length] = '\0';
}
void out_text(out_buffer *b, const char *text);   // NUL-terminated
void out_char(out_buffer *b, char c);
void out_number(out_buffer *b, unsigned long n);
void out_free(out_buffer *b);
// A path as a URL holds it: every byte but the unreserved ones and "/"
// as %XX.
void out_path_encoded(out_buffer *b, const char *path, size_t length);

// The next character of text[0..length): its code point, with its length
// in *size; -1 for a byte that starts no well-formed UTF-8 character
// (overlong, a surrogate, past U+10FFFF, cut short), with *size 1.
long utf8_next(const char *text, size_t length, size_t *size);
