#include "capture.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include "signals.h"

// Holes are punched in steps this large, aligned to it: a multiple of any
// block size, and few enough calls to cost little (each one holds up the
// writer for a moment).
static const long long release_step = 8 * 1024 * 1024;
// Space set aside ahead of the writer: first enough for a compile's
// messages, then in growing steps, as setting space aside costs about as
// much for a megabyte as for sixteen. Only when not even the least of it
// can be had is the file system full.
static const long long reserve_first = 1024 * 1024;
static const long long reserve_most = 16 * 1024 * 1024;
static const long long reserve_least = 16 * 1024;
// Without a watch, how often to look whether the capture grew.
static const int tick_ms = 20;

int capture_open(capture_reader *r, int fd)
{
    memset(r, 0, sizeof *r);
    r->fd = fd;
    r->can_release = r->can_reserve = 1;
    r->buf = (char *)malloc(capture_block_size);
    if (!r->buf) {
        errno = ENOMEM;
        return -1;
    }
    r->cap = capture_block_size;
    return 0;
}

void capture_close(capture_reader *r)
{
    free(r->buf);
    r->buf = 0;
}

// Drops the "\r" of every "\r\n" in p[0..n) and returns the new length; a
// "\r" in the last byte is held back, for the next read to settle.
static size_t translate(capture_reader *r, char *p, size_t n)
{
    char *cr = (char *)memchr(p, '\r', n);
    if (!cr)
        return n;
    char *end = p + n;
    char *dst = cr;
    for (char *src = cr; src < end; src++) {
        if (*src == '\r') {
            if (src + 1 == end) {
                r->pending_cr = 1;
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
static int make_room(capture_reader *r)
{
    if (r->head > 0 && r->cap - r->tail < capture_block_size / 2) {
        memmove(r->buf, r->buf + r->head, r->tail - r->head);
        r->tail -= r->head;
        r->scanned -= r->head;
        r->head = 0;
    }
    if (r->cap - r->tail >= capture_block_size / 4)
        return 0;
    char *bigger = (char *)realloc(r->buf, r->cap * 2);
    if (!bigger)
        return -1;
    r->buf = bigger;
    r->cap *= 2;
    return 0;
}

long capture_fill(capture_reader *r)
{
    if (make_room(r) != 0) {
        errno = ENOMEM;
        return -1;
    }
    size_t start = r->tail;
    size_t room = r->cap - r->tail - 2;
    ssize_t n;
    do
        n = pread(r->fd, r->buf + r->tail + r->pending_cr, room, (off_t)r->offset);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return n;
    r->offset += n;
    size_t got = (size_t)n;
    if (r->pending_cr) {
        r->buf[r->tail] = '\r';
        r->pending_cr = 0;
        got++;
    }
    r->tail = start + translate(r, r->buf + start, got);
    return n;
}

int capture_line(capture_reader *r, char **line, size_t *length)
{
    if (r->scanned < r->head)
        r->scanned = r->head;
    char *nl = (char *)memchr(r->buf + r->scanned, '\n', r->tail - r->scanned);
    if (!nl) {
        r->scanned = r->tail;
        return 0;
    }
    *nl = '\0';
    *line = r->buf + r->head;
    *length = (size_t)(nl - *line);
    r->head = r->scanned = (size_t)(nl - r->buf) + 1;
    return 1;
}

size_t capture_lines(capture_reader *r, char **block)
{
    size_t n = r->tail - r->head;
    char *nl = n ? (char *)memrchr(r->buf + r->head, '\n', n) : 0;
    if (!nl)
        return 0;
    *block = r->buf + r->head;
    size_t length = (size_t)(nl - *block) + 1;
    r->head += length;
    r->scanned = r->head;
    return length;
}

size_t capture_pending(const capture_reader *r)
{
    return r->tail - r->head;
}

size_t capture_partial(capture_reader *r, char **bytes, int at_end)
{
    if (at_end && r->pending_cr) {
        r->buf[r->tail++] = '\r';
        r->pending_cr = 0;
    }
    r->buf[r->tail] = '\0';
    *bytes = r->buf + r->head;
    size_t n = r->tail - r->head;
    r->head = r->scanned = r->tail;
    return n;
}

long long capture_size(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 ? (long long)st.st_size : -1;
}

static void release_read_part(capture_reader *r)
{
    long long upto = r->offset / release_step * release_step;
    if (!r->can_release || upto - r->released < release_step)
        return;
    if (fallocate(r->fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, (off_t)r->released,
                  (off_t)(upto - r->released)) == 0)
        r->released = upto;
    else if (errno == EOPNOTSUPP || errno == ENOSYS)
        r->can_release = 0;  // the file grows, as it would without this
}

static void reserve_ahead_of_writer(capture_reader *r)
{
    // Ahead of where the writer is, which may be well past the reading.
    long long end = capture_size(r->fd);
    if (end < r->offset)
        end = r->offset;
    if (r->full || end + reserve_least <= r->reserved)
        return;
    if (r->can_reserve) {
        long long ahead = r->reserved ? r->reserved * 2 : reserve_first;
        if (ahead > reserve_most)
            ahead = reserve_most;
        for (long long size = ahead; size >= reserve_least; size /= 4) {
            if (fallocate(r->fd, FALLOC_FL_KEEP_SIZE, (off_t)end, (off_t)size) == 0) {
                r->reserved = end + size;
                return;
            }
            if (errno != ENOSPC)
                break;
        }
        if (errno == ENOSPC) {
            r->full = 1;
            return;
        }
        if (errno != EOPNOTSUPP && errno != ENOSYS)
            return;
        r->can_reserve = 0;
    }
    // Without reservations, a file system with no room left is full.
    struct statvfs fs;
    if (fstatvfs(r->fd, &fs) == 0 && fs.f_bavail == 0)
        r->full = 1;
}

void capture_keep_small(capture_reader *r)
{
    release_read_part(r);
    reserve_ahead_of_writer(r);
}

int capture_watch(int fd)
{
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0)
        return -1;
    // The file as this descriptor has it, whatever its name is now.
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    if (inotify_add_watch(watch, path, IN_MODIFY) < 0) {
        close(watch);
        return -1;
    }
    return watch;
}

void capture_wait(int watch, int timeout_ms)
{
    if (watch < 0 && (timeout_ms < 0 || timeout_ms > tick_ms))
        timeout_ms = tick_ms;
    struct pollfd p = {watch, POLLIN, 0};
    struct timespec t = {timeout_ms / 1000, (long)(timeout_ms % 1000) * 1000000};
    int n = ppoll(watch >= 0 ? &p : 0, watch >= 0 ? 1 : 0, timeout_ms >= 0 ? &t : 0,
                  signals_wait_mask());
    if (n > 0 && (p.revents & POLLIN)) {
        // Only that something was written matters, not what or how often.
        char events[4096];
        while (read(watch, events, sizeof events) > 0)
            ;
    }
}
