// Reading the capture while the compiler is still writing it.
//
// The capture is read through the descriptor huecap created it with, at
// offsets of its own: the compiler's writes move the file's shared offset,
// reads must not. Reading is in text mode: a "\r\n" line end is read as
// one "\n", as a DOS runtime's "rt" mode does; every other byte, NUL
// included, passes. The buffer starts at capture_block_size bytes and grows
// only when one line does not fit, so memory is bounded by the longest line.
//
// What has been read is given back to the file system (a hole punched in
// the file) as the reading goes, so an endless output needs disk only for
// what is not read yet. A little space is set aside ahead of the writer,
// which tells when the file system is full.
#pragma once

#include <stddef.h>

const size_t capture_block_size = 65536;

struct capture_reader {
    int fd;
    long long offset;     // next byte of the file to read
    long long released;   // bytes from the start given back to the file system
    long long reserved;   // end of the space set aside for the writer
    int can_release;      // the file system punches holes
    int can_reserve;      // the file system sets space aside
    int full;             // space could not be set aside: the file system is full
    char *buf;
    size_t cap;
    size_t head;          // first byte not yet handed out
    size_t scanned;       // buf[head..scanned) holds no "\n"
    size_t tail;          // end of the translated bytes
    int pending_cr;       // a "\r" ended the last read; the next byte decides
};

// Reads the open file fd from its start. The descriptor stays the
// caller's. 0 on success; -1 with errno set.
int capture_open(capture_reader *r, int fd);
void capture_close(capture_reader *r);

// Reads more of the file into the buffer: the number of bytes read, 0 at
// the file's present end, -1 with errno set on a read error.
long capture_fill(capture_reader *r);

// The next whole line without its "\n", NUL-terminated in the reader's
// buffer and valid until the next call. Returns 1 for a line, 0 when no
// whole line is buffered.
int capture_line(capture_reader *r, char **line, size_t *length);

// All whole lines buffered, as one block ending in "\n"; 0 when none.
size_t capture_lines(capture_reader *r, char **block);

// How many bytes of a line not ended yet are buffered.
size_t capture_pending(const capture_reader *r);

// The bytes of a line not ended yet, NUL-terminated like a line. With
// at_end (the writer is done) a "\r" held back at the end comes too.
size_t capture_partial(capture_reader *r, char **bytes, int at_end);

// The file's present size in bytes, or -1.
long long capture_size(int fd);

// Gives back what has been read and sets space aside ahead of the writer;
// cheap enough to call after every fill.
void capture_keep_small(capture_reader *r);

// A descriptor that becomes readable when the capture is written to, or
// -1 when the system cannot watch it (then waiting falls back to ticks of
// 20 ms). Closing it makes the kernel wait a grace period of some
// milliseconds, at close or at exit: it is best made only when needed and
// left open to the end.
int capture_watch(int fd);
// Waits until the capture is written to (or, without a watch, the next
// tick), a signal arrives, or timeout_ms pass (-1: no limit). Signals are
// taken only while waiting here.
void capture_wait(int watch, int timeout_ms);
