// UTF-8 inside huecap, wide characters at the Windows system.
#pragma once

#include <windows.h>

// Each a string to free, or null when out of memory or not well formed.
wchar_t *wide_of(const char *utf8);
char *utf8_of(const wchar_t *wide);

// The console standard output is on, or null: a pipe, a file, a device.
HANDLE stdout_console(void);
// How the console takes colour: 1 by escape sequences, 0 by its
// attributes alone; either way, what is written goes through
// console_write.
int console_takes_sequences(void);
// Writes to the console, escape sequences of colour turned into its
// attributes where it takes none. 0, or -1 with errno set.
int console_write(const char *p, size_t n, size_t *written);

// The stream's read end: what to wait on for its bytes, or null when some
// are there now or it is closed.
HANDLE stream_wait_handle(int fd);

// The compiler's process, once started; null before.
HANDLE child_process_handle(void);
