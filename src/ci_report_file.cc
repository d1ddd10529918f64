/*
 * Gathers a run's output in a temporary file and joins it to a report that other runs write too.
 * The spool functions collect bytes in memory and pass them on in chunks; a failed write is
 * remembered and comes out of report_merge. The merge locks the report, finds the old tail from
 * the end and lets the form read it, and only then cuts the file there. The spool is then streamed
 * in, through the form's own conversion if it has one, and the new tail goes last.
 */
#include "ci_report_file.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ci_system.h"
#include "lines.h"

namespace {

const size_t spool_chunk = 32 * 1024;

}  // namespace

void spool_flush(report_spool *s)
{
    if (s->fd >= 0 && !s->error && ci_write_all(s->fd, s->pending.bytes, s->pending.length) != 0)
        s->error = errno;
    // Emptied even after a failure, so memory stays bounded while elements keep coming. The first
    // errno is kept, and nothing more is written.
    s->pending.length = 0;
}

namespace {

// The output of a merge, written a chunk at a time.
struct writer {
    int fd;
    out_buffer buffer;
    int error;
};

void put(writer *w, const char *p, size_t n)
{
    // Same rule as the spool: after an error the bytes are dropped, and the caller can go on
    // without a check at each step.
    out_add(&w->buffer, p, n);
    if (w->buffer.length >= spool_chunk) {
        if (!w->error && ci_write_all(w->fd, w->buffer.bytes, w->buffer.length) != 0)
            w->error = errno;
        w->buffer.length = 0;
    }
}

// Needed at the end of each merge: it writes the last part, which never filled a chunk, and frees
// the buffer.
void finish(writer *w)
{
    if (!w->error && ci_write_all(w->fd, w->buffer.bytes, w->buffer.length) != 0)
        w->error = errno;
    out_free(&w->buffer);
}

// Where the last marker starts in the last n bytes of fd, with what
// follows it read into tail; -1 when there is none.
off_t find_tail_in(int fd, off_t size, size_t n, const char *marker, out_buffer *tail)
{
    off_t from = size > (off_t)n ? size - (off_t)n : 0;
    n = (size_t)(size - from);
    tail->length = 0;
    out_add(tail, "", 0);
    char *space = (char *)malloc(n ? n : 1);
    if (!space)
        return -1;
    size_t got = 0;
    // A read may give less than asked, so it goes on until the window is full, the file ends or a
    // read fails. The search covers what was got.
    while (got < n) {
        long k = ci_read_at(fd, space + got, n - got, (long long)from + (long long)got);
        if (k <= 0)
            break;
        got += (size_t)k;
    }
    size_t m = strlen(marker);
    off_t found = -1;
    // Runs backwards so that the last marker wins. With 10 bytes and a marker of 4 the first place
    // tried is 6; with fewer bytes than the marker there is none.
    for (size_t i = got >= m ? got - m + 1 : 0; i-- > 0;)
        if (memcmp(space + i, marker, m) == 0) {
            found = from + (off_t)i;
            out_add(tail, space + i, got - i);
            break;
        }
    free(space);
    return found;
}

// The same in the last report_tail_max bytes, looked at from the end in
// growing steps: a tail is mostly small.
off_t find_tail(int fd, off_t size, const char *marker, out_buffer *tail)
{
    // Windows of 16K, 32K and so on up to 512K, each read afresh to the end of the file, so a
    // marker split by one window's start is whole in the next.
    for (size_t n = 16 * 1024;; n *= 2) {
        if (n > report_tail_max)
            n = report_tail_max;
        off_t found = find_tail_in(fd, size, n, marker, tail);
        if (found >= 0 || n == report_tail_max || (off_t)n >= size)
            return found;
    }
}

}  // namespace

int spool_open(report_spool *s)
{
    memset(s, 0, sizeof *s);
    s->fd = ci_temporary_file();
    return s->fd >= 0 ? 0 : -1;
}

void spool_element(report_spool *s, const char *bytes, size_t length)
{
    // The separator goes before an element, never after: a and b give "\na,\nb", which a tail can
    // follow directly.
    out_add(&s->pending, s->elements ? ",\n" : "\n", s->elements ? 2 : 1);
    out_add(&s->pending, bytes, length);
    s->elements++;
    if (s->pending.length >= spool_chunk)
        spool_flush(s);
}

void spool_bytes(report_spool *s, const char *bytes, size_t length)
{
    // Leaves elements as it is, so report_merge puts no comma before a spool made only of such
    // bytes.
    out_add(&s->pending, bytes, length);
    if (s->pending.length >= spool_chunk)
        spool_flush(s);
}

void spool_close(report_spool *s)
{
    if (s->fd >= 0)
        close(s->fd);
    out_free(&s->pending);
    s->fd = -1;
}

int report_merge(const char *path, size_t within, const report_form *form, report_spool *spool)
{
    // The merge reads the spool from its file alone, so what is still in memory has to go there
    // first.
    spool_flush(spool);
    if (spool->fd < 0 || spool->error) {
        errno = spool->fd < 0 ? EBADF : spool->error;
        return -1;
    }
    int fd = ci_open_report(path, 0, within);
    if (fd < 0)
        return -1;
    struct stat st;
    if (ci_lock_report(fd) != 0 || fstat(fd, &st) != 0) {
        // close may change errno, so the reason is kept across it; the refusal further down does
        // the same.
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    out_buffer old = {}, tail = {};
    off_t at = st.st_size > 0 ? find_tail(fd, st.st_size, form->marker, &old) : -1;
    size_t head = strlen(form->head);
    // A marker that starts before the head's end cannot be a tail. That case, no marker, and a
    // tail the form refuses all lead to a new report.
    if (at < (off_t)head || !form->tail(form->context, old.bytes, old.length, &tail)) {
        char start[64];
        // Before anything is overwritten, the file's first bytes must pass ours. An empty file is
        // taken without asking.
        long n = st.st_size > 0 ? ci_read_at(fd, start, sizeof start, 0) : 0;
        if (n < 0 || (n > 0 && !form->ours(start, (size_t)n))) {
            int err = errno;
            out_free(&old);
            out_free(&tail);
            ci_unlock_report(fd);
            close(fd);
            errno = err;
            return n < 0 ? -1 : 1;
        }
        // Drops whatever the refused call may have written, so that the new tail starts clean.
        tail.length = 0;
        form->tail(form->context, 0, 0, &tail);
        at = -1;
    }
    out_free(&old);
    // A tail right after the head means no elements yet. Otherwise a "," goes first and meets the
    // spool's leading "\n", giving the same ",\n" as between elements.
    bool empty = at == (off_t)head || at < 0;
    writer w = {fd, {}, 0};
    if (at < 0) {
        at = 0;
        put(&w, form->head, head);
    }
    // A device or a pipe has nothing to cut, and would say EINVAL over the
    // write's own reason.
    if (S_ISREG(st.st_mode) && ci_truncate(fd, (long long)at) != 0)
        w.error = errno;
    // The spool's elements, whole lines at a time.
    if (!empty && spool->elements)
        put(&w, ",", 1);
    out_buffer rest = {}, joined = {};
    char chunk[65536];
    off_t read_at = 0;
    for (;;) {
        long k = ci_read_at(spool->fd, chunk, sizeof chunk, (long long)read_at);
        if (k < 0 && !w.error)
            w.error = errno;
        if (k <= 0)
            break;
        read_at += k;
        if (!form->elements) {
            put(&w, chunk, (size_t)k);
            continue;
        }
        const char *nl = last_newline(chunk, (size_t)k);
        // In a chunk with a newline the cut falls just before the last one: "\na,\nb" passes on
        // "\na," and keeps "\nb" for the next round.
        size_t whole = nl ? (size_t)(nl - chunk) : 0;
        out_add(&rest, chunk, whole);
        joined.length = 0;
        form->elements(form->context, rest.bytes, rest.length, &joined);
        put(&w, joined.bytes, joined.length);
        rest.length = 0;
        out_add(&rest, chunk + whole, (size_t)k - whole);
    }
    // The last element has no newline after it, so it is still in rest when the spool ends.
    if (form->elements && rest.length) {
        joined.length = 0;
        form->elements(form->context, rest.bytes, rest.length, &joined);
        put(&w, joined.bytes, joined.length);
    }
    out_free(&rest);
    out_free(&joined);
    put(&w, tail.bytes, tail.length);
    out_free(&tail);
    finish(&w);
    ci_unlock_report(fd);
    // Some file systems report a failed write only at close, so this counts as an error too,
    // unless an earlier one is already kept.
    if (close(fd) != 0 && !w.error)
        w.error = errno;
    errno = w.error;
    return w.error ? -1 : 0;
}

int ci_write_all(int fd, const char *p, size_t n)
{
    while (n) {
        // write may take only part of the bytes, so the loop moves on by what it took; a call
        // broken off by a signal is repeated.
        ssize_t k = write(fd, p, n);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return -1;
        p += k;
        n -= (size_t)k;
    }
    return 0;
}
