#include "lines.h"

#include <stdlib.h>
#include <string.h>

const char *last_newline(const char *p, size_t n)
{
    while (n > 0)
        if (p[--n] == '\n')
            return p + n;
    return 0;
}

int lines_open(line_buffer *b)
{
    memset(b, 0, sizeof *b);
    b->buf = (char *)malloc(line_block_size);
    if (!b->buf)
        return -1;
    b->cap = b->block = line_block_size;
    return 0;
}

int lines_set_block(line_buffer *b, size_t block)
{
    if (b->cap < block) {
        char *bigger = (char *)realloc(b->buf, block);
        if (!bigger)
            return -1;
        b->buf = bigger;
        b->cap = block;
    }
    b->block = block;
    return 0;
}

void lines_close(line_buffer *b)
{
    free(b->buf);
    b->buf = 0;
}

// Drops the "\r" of every "\r\n" in p[0..n) and returns the new length; a
// "\r" in the last byte is held back, for the next bytes to settle.
static size_t translate(line_buffer *b, char *p, size_t n)
{
    char *cr = (char *)memchr(p, '\r', n);
    if (!cr)
        return n;
    char *end = p + n;
    char *dst = cr;
    for (char *src = cr; src < end; src++) {
        if (*src == '\r') {
            if (src + 1 == end) {
                b->pending_cr = 1;
                break;
            }
            if (src[1] == '\n')
                continue;
        }
        *dst++ = *src;
    }
    return (size_t)(dst - p);
}

// Keeps buf[head..tail) and makes room for a read of a useful size after
// it: moves it to the front, or grows the buffer for a line that does
// not fit. Two bytes after tail stay free, for a held "\r" and for the
// terminator of a line.
static int make_room(line_buffer *b)
{
    if (b->head > 0 && b->cap - b->tail < b->block / 2) {
        memmove(b->buf, b->buf + b->head, b->tail - b->head);
        b->tail -= b->head;
        b->scanned -= b->head;
        b->head = 0;
    }
    if (b->cap - b->tail >= b->block / 4)
        return 0;
    char *bigger = (char *)realloc(b->buf, b->cap * 2);
    if (!bigger)
        return -1;
    b->buf = bigger;
    b->cap *= 2;
    return 0;
}

char *lines_space(line_buffer *b, size_t *room)
{
    if (make_room(b) != 0)
        return 0;
    // A held "\r" goes back in front of the new bytes; one byte after
    // them stays free for a terminator.
    *room = b->cap - b->tail - 2;
    return b->buf + b->tail + b->pending_cr;
}

void lines_added(line_buffer *b, size_t n)
{
    if (n == 0)
        return;
    char *start = b->buf + b->tail;
    size_t got = n;
    if (b->pending_cr) {
        *start = '\r';
        b->pending_cr = 0;
        got++;
    }
    b->tail += translate(b, start, got);
}

int lines_next(line_buffer *b, char **line, size_t *length)
{
    if (b->scanned < b->head)
        b->scanned = b->head;
    char *nl = (char *)memchr(b->buf + b->scanned, '\n', b->tail - b->scanned);
    if (!nl) {
        b->scanned = b->tail;
        return 0;
    }
    *nl = '\0';
    *line = b->buf + b->head;
    *length = (size_t)(nl - *line);
    b->head = b->scanned = (size_t)(nl - b->buf) + 1;
    return 1;
}

size_t lines_block(line_buffer *b, char **block)
{
    size_t n = b->tail - b->head;
    char *nl = (char *)last_newline(b->buf + b->head, n);
    if (!nl)
        return 0;
    *block = b->buf + b->head;
    size_t length = (size_t)(nl - *block) + 1;
    b->head += length;
    b->scanned = b->head;
    return length;
}

size_t lines_pending(const line_buffer *b)
{
    return b->tail - b->head;
}

int lines_full(const line_buffer *b, size_t max)
{
    // As make_room would find it.
    bool moved = b->head > 0 && b->cap - b->tail < b->block / 2;
    size_t used = b->tail - (moved ? b->head : 0);
    return b->cap - used < b->block / 4 && b->cap * 2 > max;
}

size_t lines_partial(line_buffer *b, char **bytes, int at_end)
{
    if (at_end && b->pending_cr) {
        b->buf[b->tail++] = '\r';
        b->pending_cr = 0;
    }
    b->buf[b->tail] = '\0';
    *bytes = b->buf + b->head;
    size_t n = b->tail - b->head;
    b->head = b->scanned = b->tail;
    return n;
}
