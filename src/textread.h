// Reading a file in text mode: a "\r\n" line end is read as one "\n", as a
// DOS runtime's "rt" mode does; every other byte, NUL included, passes.
//
// The buffer starts at text_block_size bytes and grows only when one line
// does not fit, so memory is bounded by the longest line.
#pragma once

#include <stddef.h>

const size_t text_block_size = 65536;

struct text_file {
    int fd;            // read at offset, never moved: a writer may share it
    long long offset;  // next byte of the file to read
    char *buf;
    size_t cap;
    size_t head;       // first byte not yet handed out
    size_t tail;       // end of the translated bytes
    int pending_cr;    // a "\r" ended the last read; the next byte decides
    int eof;
};

// Reads the open file fd from its start, whatever its own offset. The
// descriptor stays the caller's. 0 on success; -1 with errno set.
int text_open(text_file *f, int fd);
void text_close(text_file *f);

// The next line without its "\n", NUL-terminated in the reader's buffer and
// valid until the next call; a last line without "\n" counts as a line.
// Returns 1 for a line, 0 at the end (a read error ends the file too).
int text_getline(text_file *f, char **line, size_t *length);

// The next run of translated bytes, of whatever length; 0 at the end.
size_t text_getblock(text_file *f, char **block);
