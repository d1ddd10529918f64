// Standard output as the replay's destination, on Windows: every write
// waits for room (Windows has no non-blocking writes to a pipe that a
// program was handed), the console's through its colour (console_write).
#include "output.h"

#include <windows.h>

#include <errno.h>
#include <io.h>
#include <stdio.h>
#include <sys/stat.h>

#include "platform.h"
#include "windows/wide.h"

void output_open(output_t *o)
{
    o->fd = 1;
    o->may_block = 1;
    o->whole_lines = 0;
    o->lock_fd = -1;
    o->alone = 0;
    o->others_seen = 0;
    o->turn_asked_at = 0;
    o->turn_stuck = 0;
    o->behind = 0;
    o->writing = 0;
    o->pipe[0] = '\0';  // Windows' pipes carry no name to tell them by
    HANDLE h = (HANDLE)_get_osfhandle(1);
    DWORD type = h == INVALID_HANDLE_VALUE ? FILE_TYPE_UNKNOWN : GetFileType(h);
    o->is_terminal = stdout_console() != 0;
    // A character device that is no console is NUL or a port: no one reads it.
    o->shown = type != FILE_TYPE_CHAR || o->is_terminal;
    o->whole_lines = type == FILE_TYPE_PIPE;
    struct stat st;
    output_settle(o, fstat(1, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0);
}

long output_write(const output_t *o, const char *p, size_t n, const sigset_t *, int)
{
    if (n == 0)
        return 0;
    if (o->fd == 1 && stdout_console()) {
        size_t done;
        return console_write(p, n, &done) == 0 ? (long)done : -1;
    }
    HANDLE h = (HANDLE)_get_osfhandle(o->fd);
    size_t piece = n > (1u << 30) ? (1u << 30) : n;
    DWORD done;
    if (!WriteFile(h, p, (DWORD)piece, &done, 0)) {
        DWORD error = GetLastError();
        errno = error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE ? EPIPE
                : error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? ENOSPC : EIO;
        return -1;
    }
    return (long)done;
}

long output_move(const output_t *, int, size_t)
{
    errno = ENOSYS;
    return -1;
}

int output_shared_with_other_runs(output_t *o)
{
    if (!o->shown)
        return 0;
    o->lock_fd = share_output(o->fd, -1);
    o->others_seen = o->lock_fd >= 0 && other_run_present(o->lock_fd);
    return o->others_seen;
}

int output_take_turn(output_t *o, int wait, const sigset_t *, int within_ms)
{
    if (o->lock_fd < 0)
        return 1;
    int taken = take_turn(o->lock_fd, wait ? (within_ms > 0 ? within_ms : -1) : 0) == 0;
    if (taken) {
        o->alone = !other_run_present(o->lock_fd);
        o->others_seen |= !o->alone;
    }
    return taken;
}

// Windows' console writes are made at once.
int write_behind(const output_t *, const char *, size_t, const sigset_t *)
{
    return -1;
}

int write_behind_ended(long *, int *)
{
    return 0;
}

int output_written_fd(const output_t *)
{
    return -1;
}

void output_cut_write(output_t *)
{
}
