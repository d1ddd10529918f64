// Windows: the console, wide-character names, and what the portable files
// take from POSIX (windows/compat.h), on the Win32 interfaces.
#include "platform.h"

#include <windows.h>

#include <errno.h>
#include <io.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string_view>

#include "attributes.h"
#include "windows/poll.h"
#include "windows/sys/uio.h"
#include "windows/wide.h"

wchar_t *wide_of(const char *utf8)
{
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, 0, 0);
    if (n <= 0) {
        errno = EINVAL;
        return 0;
    }
    wchar_t *w = (wchar_t *)malloc(sizeof(wchar_t) * (size_t)n);
    if (!w) {
        errno = ENOMEM;
        return 0;
    }
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, w, n);
    return w;
}

char *utf8_of(const wchar_t *wide)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, 0, 0, 0, 0);
    if (n <= 0) {
        errno = EINVAL;
        return 0;
    }
    char *s = (char *)malloc((size_t)n);
    if (!s) {
        errno = ENOMEM;
        return 0;
    }
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, s, n, 0, 0);
    return s;
}

// The errno of a Win32 failure, for the messages the portable files make.
static int errno_of(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
        return EPIPE;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    default:
        return EIO;
    }
}

// The environment: the process's own block, which the compiler inherits,
// not the C runtime's copy. A value handed out stays valid, as POSIX
// getenv's does until the next change of the same name: the few names
// huecap asks for are kept, each once.
struct kept_value {
    char *name;
    char *value;
    kept_value *next;
};
static kept_value *kept_values;

char *huecap_getenv(const char *name)
{
    wchar_t *wname = wide_of(name);
    if (!wname)
        return 0;
    DWORD n = GetEnvironmentVariableW(wname, 0, 0);
    char *value = 0;
    if (n > 0) {
        wchar_t *w = (wchar_t *)malloc(sizeof(wchar_t) * n);
        if (w && GetEnvironmentVariableW(wname, w, n) < n)
            value = utf8_of(w);
        free(w);
    }
    free(wname);
    kept_value *k = kept_values;
    while (k && strcmp(k->name, name) != 0)
        k = k->next;
    if (k && value && k->value && strcmp(k->value, value) == 0) {
        free(value);
        return k->value;
    }
    if (!value)
        return 0;
    if (!k) {
        k = (kept_value *)calloc(1, sizeof *k);
        if (!k || !(k->name = strdup(name))) {
            free(k);
            free(value);
            return 0;
        }
        k->next = kept_values;
        kept_values = k;
    }
    // The old value may still be held by a caller: it is kept too.
    k->value = value;
    return value;
}

int huecap_setenv(const char *name, const char *value, int overwrite)
{
    if (!overwrite && huecap_getenv(name))
        return 0;
    wchar_t *wname = wide_of(name), *wvalue = wide_of(value);
    BOOL ok = wname && wvalue && SetEnvironmentVariableW(wname, wvalue);
    free(wname);
    free(wvalue);
    if (!ok) {
        errno = ENOMEM;
        return -1;
    }
    return 0;
}

int huecap_unsetenv(const char *name)
{
    wchar_t *wname = wide_of(name);
    BOOL ok = wname && SetEnvironmentVariableW(wname, 0);
    free(wname);
    // A variable that is not there is unset already.
    if (!ok && GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
        errno = EINVAL;
        return -1;
    }
    return 0;
}

// A path as huecap writes them: forward slashes, as Windows takes them too.
static void forward_slashes(char *path)
{
    for (char *p = path; *p; p++)
        if (*p == '\\')
            *p = '/';
}

char *huecap_getcwd(char *buffer, size_t size)
{
    DWORD n = GetCurrentDirectoryW(0, 0);
    wchar_t *w = n ? (wchar_t *)malloc(sizeof(wchar_t) * n) : 0;
    if (!w || GetCurrentDirectoryW(n, w) >= n) {
        free(w);
        errno = ENOMEM;
        return 0;
    }
    char *cwd = utf8_of(w);
    free(w);
    if (!cwd)
        return 0;
    forward_slashes(cwd);
    if (!buffer)
        return cwd;
    size_t length = strlen(cwd);
    if (length >= size) {
        free(cwd);
        errno = ERANGE;
        return 0;
    }
    memcpy(buffer, cwd, length + 1);
    free(cwd);
    return buffer;
}

char *huecap_realpath(const char *path, char *resolved)
{
    wchar_t *w = wide_of(path);
    if (!w)
        return 0;
    HANDLE h = CreateFileW(w, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, 0);
    free(w);
    if (h == INVALID_HANDLE_VALUE) {
        errno = errno_of(GetLastError());
        return 0;
    }
    wchar_t full[32768];
    DWORD n = GetFinalPathNameByHandleW(h, full, sizeof full / sizeof *full, FILE_NAME_NORMALIZED);
    CloseHandle(h);
    if (n == 0 || n >= sizeof full / sizeof *full) {
        errno = ENAMETOOLONG;
        return 0;
    }
    // \\?\C:\x is C:\x; \\?\UNC\host\x is \\host\x.
    const wchar_t *p = full;
    if (wcsncmp(p, L"\\\\?\\UNC\\", 8) == 0) {
        p += 6;
        full[6] = L'\\';
    } else if (wcsncmp(p, L"\\\\?\\", 4) == 0) {
        p += 4;
    }
    char *real = utf8_of(p);
    if (!real)
        return 0;
    forward_slashes(real);
    if (!resolved)
        return real;
    strncpy(resolved, real, MAX_PATH - 1);
    resolved[MAX_PATH - 1] = '\0';
    free(real);
    return resolved;
}

int huecap_access(const char *path, int mode)
{
    wchar_t *w = wide_of(path);
    if (!w)
        return -1;
    int r = _waccess(w, mode & ~1);  // no run bit on Windows
    free(w);
    return r;
}

int huecap_open(const char *path, int flags, ...)
{
    int mode = 0;
    if (flags & O_CREAT) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, int);
        va_end(args);
    }
    wchar_t *w = wide_of(path);
    if (!w)
        return -1;
    int fd = _wopen(w, flags | O_BINARY, mode);
    free(w);
    return fd;
}

char *huecap_stpcpy(char *to, const char *from)
{
    size_t n = strlen(from);
    memcpy(to, from, n + 1);
    return to + n;
}

// The console mode standard output had, put back at the end, and how it
// takes colour.
static int console_looked_at;
static HANDLE console_out;
static DWORD console_mode_at_start;
static int console_sequences;
static WORD console_attribute_at_start;
static attribute_reader console_reader;
static CRITICAL_SECTION console_lock;

static void console_mode_back(void)
{
    SetConsoleMode(console_out, console_mode_at_start);
}

static void look_at_console(void)
{
    if (console_looked_at)
        return;
    console_looked_at = 1;
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    if (h == INVALID_HANDLE_VALUE || h == 0 || !GetConsoleMode(h, &mode))
        return;
    console_out = h;
    console_mode_at_start = mode;
    InitializeCriticalSection(&console_lock);
    CONSOLE_SCREEN_BUFFER_INFO info;
    console_attribute_at_start =
        GetConsoleScreenBufferInfo(h, &info) ? info.wAttributes : (WORD)(FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE);
    if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) {
        console_sequences = 1;
    } else if (SetConsoleMode(h, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        console_sequences = 1;
        atexit(console_mode_back);
    }
    attributes_open(&console_reader, console_attribute_at_start);
}

HANDLE stdout_console(void)
{
    look_at_console();
    return console_out;
}

int console_takes_sequences(void)
{
    look_at_console();
    return console_sequences;
}

static int write_handle(HANDLE h, const char *p, size_t n)
{
    while (n > 0) {
        DWORD piece = n > (1u << 30) ? (1u << 30) : (DWORD)n, done = 0;
        if (!WriteFile(h, p, piece, &done, 0)) {
            errno = errno_of(GetLastError());
            return -1;
        }
        p += done;
        n -= done;
    }
    return 0;
}

struct attribute_writer {
    HANDLE h;
    int failed;
};

static void write_text(void *context, const char *p, size_t n)
{
    attribute_writer *w = (attribute_writer *)context;
    if (!w->failed && write_handle(w->h, p, n) != 0)
        w->failed = errno;
}

static void set_attribute(void *context, int attribute)
{
    SetConsoleTextAttribute(((attribute_writer *)context)->h, (WORD)attribute);
}

int console_write(const char *p, size_t n, size_t *written)
{
    *written = 0;
    // The second Ctrl-C puts the colour back from another thread.
    EnterCriticalSection(&console_lock);
    int r = 0;
    if (console_sequences) {
        r = write_handle(console_out, p, n);
    } else {
        attribute_writer w = {console_out, 0};
        attributes_feed(&console_reader, p, n, write_text, set_attribute, &w);
        if (w.failed) {
            errno = w.failed;
            r = -1;
        }
    }
    LeaveCriticalSection(&console_lock);
    if (r == 0)
        *written = n;
    return r;
}

int huecap_isatty(int fd)
{
    if (fd == 1)
        return stdout_console() != 0;
    DWORD mode;
    return GetConsoleMode((HANDLE)_get_osfhandle(fd), &mode) != 0;
}

int huecap_write(int fd, const void *p, size_t n)
{
    if (fd == 1 && stdout_console()) {
        size_t done;
        return console_write((const char *)p, n, &done) == 0 ? (int)done : -1;
    }
    HANDLE h = (HANDLE)_get_osfhandle(fd);
    if (h == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    if (n > (1u << 30))
        n = 1u << 30;
    DWORD done;
    if (!WriteFile(h, p, (DWORD)n, &done, 0)) {
        errno = errno_of(GetLastError());
        return -1;
    }
    return (int)done;
}

void *memmem(const void *haystack, size_t haystack_length, const void *needle, size_t needle_length)
{
    std::string_view text((const char *)haystack, haystack_length);
    size_t at = text.find(std::string_view((const char *)needle, needle_length));
    return at == std::string_view::npos ? 0 : (void *)((const char *)haystack + at);
}

ssize_t writev(int fd, const struct iovec *pieces, int count)
{
    ssize_t total = 0;
    for (int i = 0; i < count; i++) {
        const char *p = (const char *)pieces[i].iov_base;
        size_t left = pieces[i].iov_len;
        while (left > 0) {
            int w = huecap_write(fd, p, left);
            if (w <= 0)
                return total > 0 ? total : w;
            p += w;
            left -= (size_t)w;
            total += w;
        }
    }
    return total;
}

int poll(struct pollfd *fds, nfds_t n, int)
{
    for (nfds_t i = 0; i < n; i++)
        fds[i].revents = fds[i].events & POLLOUT;
    return (int)n;
}

int open_pipe(int fds[2])
{
    return _pipe(fds, 65536, _O_BINARY | _O_NOINHERIT);
}

size_t enlarge_pipe(int, size_t)
{
    return 0;
}

// Windows' pipes can be peeked at, but their bytes cannot be moved
// between handles without passing through the process.
long peek_pipe(int, char *, size_t)
{
    errno = ENOSYS;
    return -1;
}

long move_from_pipe(int, int, size_t)
{
    errno = ENOSYS;
    return -1;
}

int reopen_own_description(int, int)
{
    errno = ENOSYS;
    return -1;
}

void terminal_size(int, int *rows, int *columns)
{
    *rows = *columns = 0;
    CONSOLE_SCREEN_BUFFER_INFO info;
    HANDLE h = stdout_console();
    if (h && GetConsoleScreenBufferInfo(h, &info)) {
        *rows = info.srWindow.Bottom - info.srWindow.Top + 1;
        *columns = info.srWindow.Right - info.srWindow.Left + 1;
    }
}

const char *terminal_type(void)
{
    const char *term = getenv("TERM");
    if (term && *term)
        return term;
    // cmd.exe and PowerShell set no TERM: the console is a terminal all the same.
    return stdout_console() ? "windows-console" : 0;
}

int terminal_takes_links(void)
{
    return !stdout_console() || console_takes_sequences();
}

// An inner run tells its folders to the outer run only where both know
// the pipe between them for the same one; Windows' pipes carry no such
// name here, so the outer run finds each file in the folders it knows.
// By its wide name, so that a file in a folder named Übung is found.
int is_regular_file(const char *path)
{
    wchar_t *wide = wide_of(path);
    DWORD attributes = wide ? GetFileAttributesW(wide) : INVALID_FILE_ATTRIBUTES;
    free(wide);
    return attributes != INVALID_FILE_ATTRIBUTES &&
           !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

int random_bytes(unsigned char *, size_t)
{
    return -1;
}

int pipe_identity(int, char *)
{
    return -1;
}

void host_name(char *name, size_t size)
{
    if (size == 0)
        return;
    name[0] = '\0';
    wchar_t w[256];
    DWORD n = sizeof w / sizeof *w;
    if (!GetComputerNameExW(ComputerNameDnsHostname, w, &n))
        return;
    char *s = utf8_of(w);
    if (s && strlen(s) < size)
        strcpy(name, s);
    free(s);
}

int executable_path(char *path, size_t size)
{
    wchar_t w[32768];
    DWORD n = GetModuleFileNameW(0, w, sizeof w / sizeof *w);
    if (n == 0 || n >= sizeof w / sizeof *w)
        return -1;
    char *s = utf8_of(w);
    if (!s || strlen(s) >= size) {
        free(s);
        return -1;
    }
    forward_slashes(s);
    strcpy(path, s);
    free(s);
    return 0;
}

int interrupt_from_terminal(const siginfo_t *)
{
    return 1;
}

int wait_for_descriptors(int read_fd, int write_fd, int, int timeout_ms, const sigset_t *)
{
    // A write waits for room itself: there is always room to try.
    if (write_fd >= 0)
        return 0;
    HANDLE handles[2];
    DWORD n = 0;
    if (read_fd >= 0) {
        HANDLE h = stream_wait_handle(read_fd);
        if (!h)
            return 0;  // there are bytes to read, or the end
        handles[n++] = h;
    }
    // The compiler's end wakes the wait, as SIGCHLD does elsewhere.
    HANDLE child = child_process_handle();
    if (child && WaitForSingleObject(child, 0) != WAIT_OBJECT_0)
        handles[n++] = child;
    DWORD limit = timeout_ms < 0 ? INFINITE : (DWORD)timeout_ms;
    if (n == 0) {
        Sleep(limit == INFINITE ? 10 : limit);
        return 0;
    }
    if (WaitForMultipleObjects(n, handles, FALSE, limit) == WAIT_FAILED) {
        errno = EIO;
        return -1;
    }
    return 0;
}

// Runs that share an output find each other by named objects that every
// run can name for the same console or the same file: a mutex, held while
// a run has the turn, and an event that a run sets when it finds the
// mutex there already. Windows closes a run's handles when it ends, and
// gives a mutex whose owner ended to the next that waits for it. Pipes
// have no name that all the runs writing into one can find: there a run
// counts itself alone, as it does where the system cannot tell.
static HANDLE turn_mutex;
static HANDLE joined_event;
static int found_others;

// The name of what fd is written to, for the objects, in name; 0, or -1
// where there is none.
static int output_key(int fd, wchar_t *name, size_t size)
{
    HANDLE h = (HANDLE)_get_osfhandle(fd);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    DWORD mode;
    if (GetConsoleMode(h, &mode)) {
        HWND window = GetConsoleWindow();
        if (!window)
            return -1;
        swprintf(name, size, L"Local\\huecap-console-%llx", (unsigned long long)(uintptr_t)window);
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info))
        return -1;
    swprintf(name, size, L"Local\\huecap-file-%lx-%lx%08lx", info.dwVolumeSerialNumber,
             info.nFileIndexHigh, info.nFileIndexLow);
    return 0;
}

int share_output(int fd, int)
{
    wchar_t name[128], event_name[140];
    if (output_key(fd, name, sizeof name / sizeof *name) != 0)
        return -1;
    turn_mutex = CreateMutexW(0, FALSE, name);
    if (!turn_mutex)
        return -1;
    found_others = GetLastError() == ERROR_ALREADY_EXISTS;
    swprintf(event_name, sizeof event_name / sizeof *event_name, L"%ls-joined", name);
    joined_event = CreateEventW(0, TRUE, FALSE, event_name);
    if (found_others && joined_event)
        SetEvent(joined_event);  // the runs already there learn of this one
    return 1;
}

int other_run_present(int)
{
    if (found_others)
        return 1;
    // A run that came later said so; once told, it counts for the rest of
    // the run, as it cannot be told when the other ends.
    if (joined_event && WaitForSingleObject(joined_event, 0) == WAIT_OBJECT_0)
        found_others = 1;
    return found_others;
}

int take_turn(int, int wait)
{
    // wait: 0 not at all, below 0 for as long as it takes, else ms.
    DWORD r = WaitForSingleObject(turn_mutex, wait == 0 ? 0 : wait < 0 ? INFINITE : (DWORD)wait);
    if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED)
        return 0;
    errno = r == WAIT_TIMEOUT ? EAGAIN : EIO;
    return -1;
}

void give_turn(int)
{
    ReleaseMutex(turn_mutex);
}

const char *home_folder(void)
{
    const char *home = getenv("HOME");
    return home ? home : getenv("USERPROFILE");
}
