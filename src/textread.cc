#include "textread.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int text_open(text_file *f, int fd)
{
    f->fd = fd;
    f->offset = 0;
    f->buf = (char *)malloc(text_block_size);
    if (!f->buf) {
        errno = ENOMEM;
        return -1;
    }
    f->cap = text_block_size;
    f->head = f->tail = 0;
    f->pending_cr = 0;
    f->eof = 0;
    return 0;
}

void text_close(text_file *f)
{
    free(f->buf);
    f->buf = 0;
}

// Drops the "\r" of every "\r\n" in p[0..n) and returns the new length; a
// "\r" in the last byte is held back, for the next read to settle.
static size_t translate(text_file *f, char *p, size_t n)
{
    char *cr = (char *)memchr(p, '\r', n);
    if (!cr)
        return n;
    char *end = p + n;
    char *dst = cr;
    for (char *src = cr; src < end; src++) {
        if (*src == '\r') {
            if (src + 1 == end) {
                f->pending_cr = 1;
                break;
            }
            if (src[1] == '\n')
                continue;
        }
        *dst++ = *src;
    }
    return (size_t)(dst - p);
}

// Appends translated bytes after tail. Needs two free bytes: one for a held
// "\r" and one for the terminator that text_getline may write.
static int fill(text_file *f)
{
    if (f->eof)
        return 0;
    size_t start = f->tail;
    size_t room = f->cap - f->tail - 1;
    if (f->pending_cr) {
        f->buf[f->tail++] = '\r';
        f->pending_cr = 0;
        room--;
    }
    ssize_t n;
    do
        n = pread(f->fd, f->buf + f->tail, room, (off_t)f->offset);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        f->eof = 1;
        return f->tail > start;  // a held "\r" before the end stays a "\r"
    }
    f->offset += n;
    f->tail = start + translate(f, f->buf + start, f->tail + (size_t)n - start);
    return 1;
}

// Makes room for at least two more bytes after tail, keeping
// buf[head..tail) and moving it to the front.
static int make_room(text_file *f)
{
    if (f->head > 0) {
        memmove(f->buf, f->buf + f->head, f->tail - f->head);
        f->tail -= f->head;
        f->head = 0;
    }
    if (f->cap - f->tail >= 3)
        return 0;
    char *bigger = (char *)realloc(f->buf, f->cap * 2);
    if (!bigger)
        return -1;
    f->buf = bigger;
    f->cap *= 2;
    return 0;
}

int text_getline(text_file *f, char **line, size_t *length)
{
    size_t scan = f->head;  // buf[head..scan) holds no "\n"
    for (;;) {
        char *nl = (char *)memchr(f->buf + scan, '\n', f->tail - scan);
        if (nl) {
            *nl = '\0';
            *line = f->buf + f->head;
            *length = (size_t)(nl - *line);
            f->head = (size_t)(nl - f->buf) + 1;
            return 1;
        }
        size_t seen = f->tail - f->head;
        // Out of memory breaks the line here rather than losing it.
        if (!f->eof && make_room(f) == 0 && fill(f)) {
            scan = f->head + seen;
            continue;
        }
        if (seen == 0)
            return 0;
        // fill always leaves a byte after tail for this terminator.
        f->buf[f->tail] = '\0';
        *line = f->buf + f->head;
        *length = seen;
        f->head = f->tail;
        return 1;
    }
}

size_t text_getblock(text_file *f, char **block)
{
    // A read may yield nothing but a held "\r"; go on until bytes or the end.
    while (f->head == f->tail) {
        f->head = f->tail = 0;
        if (!fill(f))
            return 0;
    }
    *block = f->buf + f->head;
    size_t n = f->tail - f->head;
    f->head = f->tail;
    return n;
}
