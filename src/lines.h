// The compiler's output cut into lines.
//
// Bytes are read straight into the buffer and translated there, as a DOS
// runtime's text mode reads: a "\r\n" line end becomes one "\n"; every
// other byte, NUL included, passes. A "\r" that ends a read is held back
// until the next byte tells whether it ends a line. The buffer starts at
// a block (line_block_size bytes unless asked otherwise) and grows only
// when one line does not fit, so memory is bounded by the longest line
// held.
#pragma once

#include <stddef.h>

const size_t line_block_size = 65536;

struct line_buffer {
    char *buf;
    size_t cap;
    size_t block;         // what reads are sized by
    size_t head;          // first byte not yet handed out
    size_t scanned;       // buf[head..scanned) holds no "\n"
    size_t tail;          // end of the translated bytes
    int pending_cr;       // a "\r" ended the last bytes; the next byte decides
};

// The last "\n" of p[0..n), or null.
const char *last_newline(const char *p, size_t n);

// 0 on success; -1 when out of memory.
int lines_open(line_buffer *b);
void lines_close(line_buffer *b);

// Reads are sized by block bytes from now on. 0 on success; -1 when out of
// memory.
int lines_set_block(line_buffer *b, size_t block);

// Room for the next read: *room bytes at the pointer returned, or null
// when out of memory. lines_added then takes the n bytes put there.
char *lines_space(line_buffer *b, size_t *room);
void lines_added(line_buffer *b, size_t n);

// The next whole line without its "\n", NUL-terminated in the buffer and
// valid until the next call. Returns 1 for a line, 0 when no whole line is
// buffered.
int lines_next(line_buffer *b, char **line, size_t *length);

// All whole lines buffered, as one block ending in "\n"; 0 when none.
size_t lines_block(line_buffer *b, char **block);

// How many bytes of a line not ended yet are buffered.
size_t lines_pending(const line_buffer *b);

// Whether the next read would make the buffer grow past max bytes: a
// line not ended yet that fills it so is to be taken as it stands.
int lines_full(const line_buffer *b, size_t max);

// The bytes of a line not ended yet, NUL-terminated like a line. With
// at_end (no more bytes will come) a "\r" held back at the end comes too.
size_t lines_partial(line_buffer *b, char **bytes, int at_end);
