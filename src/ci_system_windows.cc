#include "ci_system.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <windows.h>

#include <string>

long ci_read_at(int fd, char *bytes, size_t n, long long at)
{
    if (_lseeki64(fd, at, SEEK_SET) < 0)
        return -1;
    return _read(fd, bytes, (unsigned)(n > 0x40000000 ? 0x40000000 : n));
}

int ci_temporary_file(void)
{
    char folder[MAX_PATH + 1];
    const char *dir = getenv("TMPDIR");
    if (!dir || !*dir) {
        DWORD n = GetTempPathA(sizeof folder, folder);
        if (n == 0 || n > sizeof folder) {
            errno = ENOENT;
            return -1;
        }
        dir = folder;
    }
    char name[MAX_PATH + 1];
    if (GetTempFileNameA(dir, "huecap", 0, name) == 0) {
        errno = ENOENT;
        return -1;
    }
    // Deleted when its last descriptor closes.
    return _open(name, _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

int ci_open_report(const char *path, int append, size_t within)
{
    // Each folder and the file past the user's own folder must be no
    // reparse point (a link or a junction). Looked at before the opening,
    // so not proof against one put in between.
    for (size_t i = within; within && i <= strlen(path); i++) {
        if (path[i] != '/' && path[i] != '\\' && path[i] != '\0')
            continue;
        std::string prefix(path, i);
        DWORD a = GetFileAttributesA(prefix.c_str());
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT)) {
            errno = ELOOP;
            return -1;
        }
    }
    int flags = append ? _O_RDWR | _O_APPEND : _O_RDWR;
    return _open(path, flags | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

int ci_truncate(int fd, long long at)
{
    if (_chsize_s(fd, at) != 0 || _lseeki64(fd, at, SEEK_SET) < 0)
        return -1;
    return 0;
}

int ci_lock_report(int fd)
{
    HANDLE h = (HANDLE)_get_osfhandle(fd);
    OVERLAPPED at = {};
    if (h != INVALID_HANDLE_VALUE && LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at))
        return 0;
    errno = EIO;
    return -1;
}

void ci_unlock_report(int fd)
{
    HANDLE h = (HANDLE)_get_osfhandle(fd);
    OVERLAPPED at = {};
    if (h != INVALID_HANDLE_VALUE)
        UnlockFileEx(h, 0, 1, 0, &at);
}

int ci_run_with_input(char *const *, int, int, int)
{
    // buildkite-agent annotate is not run from here on Windows.
    errno = ENOENT;
    return -1;
}

void ci_command_line_key(char *out, size_t size)
{
    // No process groups: each run is a build of its own.
    snprintf(out, size, "process-%lu", (unsigned long)GetCurrentProcessId());
}
