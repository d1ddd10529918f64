// The compiler's output stream on Windows: a named pipe of this run's own,
// read with overlapped reads so that the replay can wait on it, its write
// end an ordinary handle for the compiler (anonymous pipes cannot be
// waited on).
#include "stream.h"

#include <windows.h>

#include <errno.h>
#include <io.h>
#include <stdio.h>
#include <string.h>

#include "windows/wide.h"

// One stream a run: its read end and the read in flight.
static HANDLE pipe_read = INVALID_HANDLE_VALUE;
static int read_fd = -1;
static OVERLAPPED overlapped;
static int read_pending;
static int at_end;
static char buffer[65536];
static size_t buffer_start, buffer_end;

static const DWORD pipe_size = 65536;

int stream_open(int *read_end, int *write_end)
{
    static LONG count;
    wchar_t name[96];
    // Named for this process alone; the first instance, or it fails.
    swprintf(name, sizeof name / sizeof *name, L"\\\\.\\pipe\\huecap-%lu-%ld-%llu",
             GetCurrentProcessId(), InterlockedIncrement(&count), (unsigned long long)GetTickCount64());
    HANDLE server = CreateNamedPipeW(name, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                     PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                     1, 0, pipe_size, 0, 0);
    if (server == INVALID_HANDLE_VALUE) {
        errno = EMFILE;
        return -1;
    }
    HANDLE client = CreateFileW(name, GENERIC_WRITE, 0, 0, OPEN_EXISTING, 0, 0);
    HANDLE event = CreateEventW(0, TRUE, FALSE, 0);
    if (client == INVALID_HANDLE_VALUE || !event) {
        CloseHandle(server);
        if (client != INVALID_HANDLE_VALUE)
            CloseHandle(client);
        if (event)
            CloseHandle(event);
        errno = EMFILE;
        return -1;
    }
    int r = _open_osfhandle((intptr_t)server, _O_RDONLY | _O_BINARY);
    int w = _open_osfhandle((intptr_t)client, _O_WRONLY | _O_BINARY);
    if (r < 0 || w < 0) {
        errno = EMFILE;
        return -1;
    }
    memset(&overlapped, 0, sizeof overlapped);
    overlapped.hEvent = event;
    pipe_read = server;
    read_fd = r;
    read_pending = at_end = 0;
    buffer_start = buffer_end = 0;
    *read_end = r;
    *write_end = w;
    return 0;
}

void stream_close(int fd)
{
    if (fd == read_fd) {
        if (read_pending) {
            CancelIoEx(pipe_read, &overlapped);
            DWORD n;
            GetOverlappedResult(pipe_read, &overlapped, &n, TRUE);
            read_pending = 0;
        }
        CloseHandle(overlapped.hEvent);
        read_fd = -1;
        pipe_read = INVALID_HANDLE_VALUE;
    }
    _close(fd);
}

// Starts a read when none is in flight, and takes one that has ended.
static void read_on(void)
{
    if (at_end || buffer_start < buffer_end)
        return;
    DWORD n = 0;
    if (!read_pending) {
        ResetEvent(overlapped.hEvent);
        if (ReadFile(pipe_read, buffer, sizeof buffer, &n, &overlapped)) {
            buffer_start = 0;
            buffer_end = n;
            return;
        }
        DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING) {
            at_end = 1;  // ERROR_BROKEN_PIPE: every writer has closed it
            return;
        }
        read_pending = 1;
    }
    if (GetOverlappedResult(pipe_read, &overlapped, &n, FALSE)) {
        read_pending = 0;
        buffer_start = 0;
        buffer_end = n;
    } else if (GetLastError() != ERROR_IO_INCOMPLETE) {
        read_pending = 0;
        at_end = 1;
    }
}

HANDLE stream_wait_handle(int fd)
{
    if (fd != read_fd)
        return 0;
    read_on();
    return read_pending ? overlapped.hEvent : 0;
}

long stream_read(int fd, char *p, size_t n)
{
    if (fd != read_fd)
        return 0;
    read_on();
    if (buffer_start < buffer_end) {
        size_t k = buffer_end - buffer_start < n ? buffer_end - buffer_start : n;
        memcpy(p, buffer + buffer_start, k);
        buffer_start += k;
        return (long)k;
    }
    return at_end ? 0 : -1;
}
