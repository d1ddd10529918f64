/*
 * Keeps finished table rows for errors and warnings in two buffers and renders them as one
 * Markdown section. summary_open zeroes the struct and so must come first; summary_add and
 * summary_untold then count messages, and summary_close frees the rows. summary_text and
 * summary_append take head and tail from frame and put the rows between them, errors first, one in
 * memory and the other in a file. Both buffers share the limit summary_rows_max: once it is
 * reached, new warnings are left out, while a new error pushes out the latest warnings.
 */
#include "summary.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

#include "out_buffer.h"
#include "report.h"
#include "text.h"

namespace {

// Room for the heading, the table's head and the line of what was left
// out.
const size_t summary_frame = 4096;

// text as a table cell shows it: the characters Markdown or HTML read
// (and GitHub's own: "@" mentions, "#" references, ":" emoji, "$" maths)
// escaped, a blank for a tab, and U+FFFD for a control byte or a byte of
// no UTF-8 character.
void put_text(out_buffer *r, const char *text, size_t n)
{
    static const char marked[] = "\\`*_{}[]()#+-!|~$:@^";
    const unsigned char *p = (const unsigned char *)text;
    for (size_t i = 0; i < n;) {
        unsigned char c = p[i];
        size_t run = i;
        while (run < n && p[run] >= 0x20 && p[run] < 0x7f && !strchr(marked, p[run]) &&
               p[run] != '<' && p[run] != '>' && p[run] != '&')
            run++;
        if (run > i) {
            out_add(r, text + i, run - i);
            i = run;
            continue;
        }
        if (c == '<') {
            out_text(r, "&lt;");
        } else if (c == '>') {
            out_text(r, "&gt;");
        } else if (c == '&') {
            out_text(r, "&amp;");
        } else if (c == '\t') {
            out_text(r, " ");
        } else if (c >= 0x20 && c < 0x7f) {
            // Of the printable bytes only those in marked get this far, so "a_b" becomes "a\_b".
            char escaped[2] = {'\\', (char)c};
            out_add(r, escaped, 2);
        } else if (size_t k; c >= 0x80 && utf8_next(text + i, n - i, &k) >= 0) {
            out_add(r, text + i, k);
            i += k;
            continue;
        } else {
            // A newline ends up here too, so no cell text can break its row, and summary_add can
            // find where a row starts by looking for "\n".
            out_text(r, "\xef\xbf\xbd");
        }
        i++;
    }
}

bool is_unreserved(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Whether a value of the runner's goes into a link as it is.
bool plain_value(const char *value, const char *allowed)
{
    if (!value || !*value)
        return false;
    for (const char *p = value; *p; p++)
        if (!is_unreserved(*p) && !strchr(allowed, *p))
            return false;
    return true;
}

int counted_kinds(char *out, size_t size, unsigned long errors, unsigned long warnings)
{
    // out must have room for the whole text, as each length returned moves n on and size - n must
    // not wrap. 2 and 1 give "2 errors, 1 warning"; 0 and 3 give "3 warnings".
    int n = 0;
    if (errors || !warnings)
        n += counted(out + n, size - n, errors, "error", "errors");
    if (errors && warnings)
        n += snprintf(out + n, size - n, ", ");
    if (warnings)
        n += counted(out + n, size - n, warnings, "warning", "warnings");
    return n;
}

}  // namespace

void summary_open(summary_t *s, const char *server, const char *repository, const char *sha)
{
    memset(s, 0, sizeof *s);
    // The format adds 8 bytes of slashes and "blob", and a terminator, which the 16 covers. If a
    // test fails, blob stays empty and summary_add writes places without links.
    if (plain_value(server, ":/") && plain_value(repository, "/") && plain_value(sha, "") &&
        strlen(server) + strlen(repository) + strlen(sha) + 16 < sizeof s->blob) {
        size_t n = strlen(server);
        snprintf(s->blob, sizeof s->blob, "%.*s/%s/blob/%s/", (int)(n && server[n - 1] == '/' ? n - 1 : n),
                 server, repository, sha);
    }
}

void summary_close(summary_t *s)
{
    free(s->rows[0]);
    free(s->rows[1]);
    memset(s, 0, sizeof *s);
}

void summary_add(summary_t *s, int error, const char *file, size_t file_length, int linkable,
                 unsigned long line, unsigned long column, const char *words, size_t words_length)
{
    int which = error ? 0 : 1;
    // Counted before any test of room, so that the heading tells of messages left out too.
    s->count[which]++;
    // No room even for its words as they are, or for an error once every
    // warning has made room: no row is made.
    size_t least = 16 + file_length + words_length;
    // Escaping never shortens a text, so least, with 16 bytes for an error row's label, bars and
    // blanks, can't exceed the real row. For an error the warnings' bytes don't count, as they can
    // be dropped.
    size_t taken = s->used[0] + (which == 0 ? 0 : s->used[1]);
    if (taken + least > summary_rows_max) {
        s->left_out[which]++;
        return;
    }
    char numbers[48] = "";
    if (line && column)
        snprintf(numbers, sizeof numbers, ":%lu:%lu", line, column);
    else if (line)
        snprintf(numbers, sizeof numbers, ":%lu", line);
    out_buffer r = {0, 0, 0};
    out_text(&r, error ? "| error | " : "| warning | ");
    bool link = linkable && s->blob[0] && line;
    if (link)
        out_text(&r, "[");
    put_text(&r, file, file_length);
    put_text(&r, numbers, strlen(numbers));
    if (link) {
        char anchor[32];
        snprintf(anchor, sizeof anchor, "#L%lu)", line);
        out_text(&r, "](");
        out_text(&r, s->blob);
        out_path_encoded(&r, file, file_length);
        out_text(&r, anchor);
    }
    out_text(&r, " | ");
    put_text(&r, words, words_length);
    out_text(&r, " |\n");

    // Errors come first: a warning makes room for an error.
    while (which == 0 && s->used[0] + s->used[1] + r.length > summary_rows_max && s->used[1]) {
        // Steps over the last row's own "\n" and back to the one before it, or to 0. With
        // "a\nb\n", used is 4, end goes from 3 to 2, and "a\n" stays.
        size_t end = s->used[1] - 1;
        while (end > 0 && s->rows[1][end - 1] != '\n')
            end--;
        s->used[1] = end;
        s->left_out[1]++;
    }
    // The early test used a lower bound; this one has the escaped length. An error that fails here
    // has already emptied the warnings.
    if (s->used[0] + s->used[1] + r.length > summary_rows_max) {
        s->left_out[which]++;
        out_free(&r);
        return;
    }
    if (!s->rows[which]) {
        // Pages are only taken as the rows fill them.
        s->rows[which] = (char *)malloc(summary_rows_max);
        if (!s->rows[which])
            die("Out of memory!");
    }
    memcpy(s->rows[which] + s->used[which], r.bytes, r.length);
    s->used[which] += r.length;
    out_free(&r);
}

void summary_untold(summary_t *s, int error)
{
    int which = error ? 0 : 1;
    s->count[which]++;
    s->left_out[which]++;
}

// The section's head and tail, around the rows.
static bool frame(const summary_t *s, char head[summary_frame], size_t *head_length,
                  char tail[summary_frame], size_t *tail_length)
{
    if (!s->count[0] && !s->count[1])
        return false;
    size_t n = (size_t)snprintf(head, summary_frame, "### huecap: ");
    n += (size_t)counted_kinds(head + n, summary_frame - n, s->count[0], s->count[1]);
    n += (size_t)snprintf(head + n, summary_frame - n, "\n\n| | Place | Message |\n|---|---|---|\n");
    *head_length = n;
    n = 0;
    if (s->left_out[0] || s->left_out[1]) {
        // Rows end in "\n", so this makes a blank line, without which Markdown would read the
        // sentence as another table row.
        n += (size_t)snprintf(tail + n, summary_frame - n, "\n");
        n += more_messages(tail + n, summary_frame - n, s->left_out[0], s->left_out[1]);
        n += (size_t)snprintf(tail + n, summary_frame - n, " not listed: the summary keeps %zu KiB of them\n",
                              summary_rows_max / 1024);
    }
    n += (size_t)snprintf(tail + n, summary_frame - n, "\n");
    *tail_length = n;
    return true;
}

char *summary_text(const summary_t *s, size_t *length)
{
    char head[summary_frame], tail[summary_frame];
    size_t head_length, tail_length;
    *length = 0;
    if (!frame(s, head, &head_length, tail, &tail_length))
        return 0;
    size_t n = head_length + s->used[0] + s->used[1] + tail_length;
    // n leaves out any terminator: the caller must go by length.
    char *text = (char *)malloc(n);
    if (!text)
        die("Out of memory!");
    memcpy(text, head, head_length);
    size_t at = head_length;
    for (int which = 0; which < 2; which++) {
        if (s->used[which])
            memcpy(text + at, s->rows[which], s->used[which]);
        at += s->used[which];
    }
    memcpy(text + n - tail_length, tail, tail_length);
    *length = n;
    return text;
}

int summary_append(const summary_t *s, const char *path)
{
    char head[summary_frame], tail[summary_frame];
    size_t head_length, tail_length;
    if (!frame(s, head, &head_length, tail, &tail_length))
        return 0;
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    // In one write where the system takes it so, that another run's
    // section cannot come into it.
    struct iovec pieces[4] = {{head, head_length},
                              {s->rows[0], s->used[0]},
                              {s->rows[1], s->used[1]},
                              {tail, tail_length}};
    int result = 0;
    // first is the first piece not fully written. Empty pieces are passed by as well, and the tail
    // holds at least its "\n", so each writev has bytes to send.
    for (int first = 0; first < 4;) {
        ssize_t w = writev(fd, pieces + first, 4 - first);
        if (w < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes could repeat forever, so it ends the loop as EIO.
        if (w <= 0) {
            if (w == 0)
                errno = EIO;
            result = -1;
            break;
        }
        size_t left = (size_t)w;
        // With lengths 50, 0, 30, 1 and w at 60, the first two are passed, left is 10, and the
        // third goes on from its byte 10 with 20 to go.
        while (first < 4 && left >= pieces[first].iov_len)
            left -= pieces[first++].iov_len;
        // What is left of a piece written in part.
        if (first < 4) {
            pieces[first].iov_base = (char *)pieces[first].iov_base + left;
            pieces[first].iov_len -= left;
        }
    }
    // close may change errno, so the write's error is kept; a failing close is only reported when
    // the writes went well.
    int err = errno;
    if (close(fd) != 0 && result == 0) {
        err = errno;
        result = -1;
    }
    errno = err;
    return result;
}

size_t summary_bytes(const summary_t *s)
{
    // Counts the bytes filled, not the summary_rows_max asked for per buffer.
    return s->used[0] + s->used[1];
}
