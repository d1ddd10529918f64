// The compiler's output stream: one pipe, the compiler's standard output
// and standard error both its write end, read by huecap without blocking.
#pragma once

#include <stddef.h>

// Makes the pipe, both ends closed on exec, the read end non-blocking.
// Returns 0, or -1 with errno set.
int stream_open(int *read_end, int *write_end);

// Closes huecap's end: what still writes into the pipe gets SIGPIPE or
// EPIPE, as at the end of any pipe.
void stream_close(int fd);

// Reads what the pipe holds: the number of bytes, 0 once every writer has
// closed it, -1 when nothing is there yet.
long stream_read(int fd, char *p, size_t n);
