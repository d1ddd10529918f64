// The command runner on Windows. A command line is one string that the
// program splits itself: it is built by the rules of the Microsoft C
// runtime (and CommandLineToArgvW), so that every word comes through as
// it was given. A batch file is run by cmd.exe, which reads the line by
// rules of its own first: there every word is quoted for both, and a word
// that cmd.exe would act on however quoted is refused.
#include "runner.h"

#include <windows.h>

#include <errno.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <string>

#include "report.h"
#include "windows/wide.h"

static HANDLE child_process;

HANDLE child_process_handle(void)
{
    return child_process;
}

// A word inside quotes, as the C runtime splits it back out: the
// backslashes in front of a quote (or of the closing one) doubled, and a
// quote inside written as quote_escape and the quote.
static void append_quoted(std::wstring &line, const wchar_t *word, wchar_t quote_escape)
{
    line += L'"';
    size_t backslashes = 0;
    for (const wchar_t *c = word;; c++) {
        if (*c == L'\\') {
            backslashes++;
            continue;
        }
        if (*c == L'\0') {
            line.append(backslashes * 2, L'\\');
            break;
        }
        if (*c == L'"') {
            line.append(backslashes * 2, L'\\');
            line += quote_escape;
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += *c;
    }
    line += L'"';
}

// A word as the C runtime splits it back out: quoted when it holds a
// blank or a quote or is empty, a quote inside escaped by a backslash.
static void append_word(std::wstring &line, const wchar_t *word)
{
    if (*word && !wcspbrk(word, L" \t\n\v\"")) {
        line += word;
        return;
    }
    append_quoted(line, word, L'\\');
}

// The program's own name comes first, split by another rule: up to the
// next blank, or to the next quote when it starts with one. A name holds
// no quote.
static void append_program(std::wstring &line, const wchar_t *name)
{
    if (*name && !wcspbrk(name, L" \t")) {
        line += name;
        return;
    }
    line += L'"';
    line += name;
    line += L'"';
}

// What cmd.exe expands inside quotes too (%VAR%), and what ends its
// command (a line end), cannot be carried to a batch file as it is.
static int unsafe_for_cmd(const wchar_t *word)
{
    return wcspbrk(word, L"%\r\n") != 0;
}

// A word for a batch file, read first by cmd.exe: always quoted, so that
// & | < > ^ ( ) and blanks are text to it, the quotes inside doubled, so
// that its own reading stays inside quotes; backslashes before a quote
// doubled as for the C runtime, which a program the batch file hands the
// word on to splits it by.
static void append_batch_word(std::wstring &line, const wchar_t *word)
{
    append_quoted(line, word, L'"');
}

static int has_separator(const wchar_t *name)
{
    return wcspbrk(name, L"/\\:") != 0;
}

static int is_file(const std::wstring &path)
{
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The extensions cmd.exe tries, in its order.
static std::wstring path_extensions(void)
{
    wchar_t value[4096];
    DWORD n = GetEnvironmentVariableW(L"PATHEXT", value, sizeof value / sizeof *value);
    if (n == 0 || n >= sizeof value / sizeof *value)
        return L".COM;.EXE;.BAT;.CMD";
    return value;
}

// The extension of name's last part (with its dot), or "".
static std::wstring extension_of(const std::wstring &name)
{
    size_t slash = name.find_last_of(L"/\\:");
    size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return L"";
    return name.substr(dot);
}

static int in_list(const std::wstring &ext, const std::wstring &list)
{
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(L';', start);
        if (end == std::wstring::npos)
            end = list.size();
        std::wstring item = list.substr(start, end - start);
        if (!item.empty() && _wcsicmp(item.c_str(), ext.c_str()) == 0)
            return 1;
        start = end + 1;
    }
    return 0;
}

// The file for base as cmd.exe finds it: base itself when its extension
// is one of PATHEXT, else base with each of them in turn.
static int try_file(const std::wstring &base, const std::wstring &extensions, std::wstring *found)
{
    std::wstring ext = extension_of(base);
    if (!ext.empty() && in_list(ext, extensions)) {
        if (is_file(base)) {
            *found = base;
            return 1;
        }
        return 0;
    }
    size_t start = 0;
    while (start <= extensions.size()) {
        size_t end = extensions.find(L';', start);
        if (end == std::wstring::npos)
            end = extensions.size();
        std::wstring item = extensions.substr(start, end - start);
        if (!item.empty() && is_file(base + item)) {
            *found = base + item;
            return 1;
        }
        start = end + 1;
    }
    return 0;
}

// The file cmd.exe runs for name: where it names a folder, there; else in
// the current folder, then in each folder of PATH.
static int find_command(const wchar_t *name, std::wstring *found)
{
    std::wstring extensions = path_extensions();
    if (has_separator(name))
        return try_file(name, extensions, found);
    if (try_file(std::wstring(L".\\") + name, extensions, found))
        return 1;
    DWORD n = GetEnvironmentVariableW(L"PATH", 0, 0);
    std::wstring path(n, L'\0');
    if (n == 0 || GetEnvironmentVariableW(L"PATH", &path[0], n) >= n)
        return 0;
    path.resize(wcslen(path.c_str()));
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        std::wstring dir;
        int quoted = 0;
        // A folder may be quoted, with ; inside the quotes.
        while (end < path.size() && (quoted || path[end] != L';')) {
            if (path[end] == L'"')
                quoted = !quoted;
            else
                dir += path[end];
            end++;
        }
        if (!dir.empty()) {
            if (dir.back() != L'\\' && dir.back() != L'/')
                dir += L'\\';
            if (try_file(dir + name, extensions, found))
                return 1;
        }
        start = end + 1;
    }
    return 0;
}

static int is_batch(const std::wstring &file)
{
    std::wstring ext = extension_of(file);
    return _wcsicmp(ext.c_str(), L".bat") == 0 || _wcsicmp(ext.c_str(), L".cmd") == 0;
}

// The longest command line CreateProcess takes, and cmd.exe.
static const size_t longest_line = 32767;
static const size_t longest_cmd_line = 8191;

static int errno_of_spawn(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
        return ENOEXEC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
        return E2BIG;
    default:
        return EIO;
    }
}

// A copy of h that the child inherits, or null.
static HANDLE inheritable(HANDLE h)
{
    HANDLE copy = 0;
    if (h == 0 || h == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
        return 0;
    return copy;
}

static void free_words(wchar_t **words, size_t count)
{
    for (size_t i = 0; i < count; i++)
        free(words[i]);
    free(words);
}

int spawn_command(char *const *argv, int output_fd, pid_t *pid)
{
    size_t count = 0;
    while (argv[count])
        count++;
    wchar_t **words = (wchar_t **)calloc(count + 1, sizeof *words);
    if (!words)
        return errno = ENOMEM, -1;
    for (size_t i = 0; i < count; i++) {
        if (!(words[i] = wide_of(argv[i]))) {
            free_words(words, count);
            errno = ENOENT;  // not well-formed UTF-8: no file has that name
            return -1;
        }
    }
    std::wstring file;
    if (!find_command(words[0], &file)) {
        free_words(words, count);
        errno = ENOENT;
        return -1;
    }
    std::wstring line, application;
    if (is_batch(file)) {
        for (size_t i = 1; i < count; i++) {
            if (unsafe_for_cmd(words[i])) {
                char message[160];
                snprintf(message, sizeof message,
                         "argument %zu holds %% or a line end, which cmd.exe would act on in a batch file; not run!",
                         i);
                free_words(words, count);
                die(message);
            }
        }
        if (unsafe_for_cmd(file.c_str())) {
            free_words(words, count);
            die("the batch file's path holds %, which cmd.exe would act on; not run!");
        }
        wchar_t system[MAX_PATH];
        UINT n = GetSystemDirectoryW(system, MAX_PATH);
        if (n == 0 || n >= MAX_PATH - 10) {
            free_words(words, count);
            return errno = ENOENT, -1;
        }
        application = std::wstring(system) + L"\\cmd.exe";
        // /d: no AutoRun commands; /v:off: no ! expansion; /s: the
        // outer quotes go, and the rest is read as it stands.
        line = L"cmd.exe /d /v:off /s /c \"";
        append_batch_word(line, file.c_str());
        for (size_t i = 1; i < count; i++) {
            line += L' ';
            append_batch_word(line, words[i]);
        }
        line += L'"';
        if (line.size() > longest_cmd_line) {
            free_words(words, count);
            return errno = E2BIG, -1;
        }
    } else {
        application = file;
        append_program(line, words[0]);
        for (size_t i = 1; i < count; i++) {
            line += L' ';
            append_word(line, words[i]);
        }
    }
    free_words(words, count);
    if (line.size() > longest_line)
        return errno = E2BIG, -1;

    HANDLE output = inheritable((HANDLE)_get_osfhandle(output_fd));
    if (!output)
        return errno = EMFILE, -1;
    HANDLE input = inheritable(GetStdHandle(STD_INPUT_HANDLE));
    HANDLE handles[2] = {output, input};
    DWORD handle_count = input ? 2 : 1;

    SIZE_T size = 0;
    InitializeProcThreadAttributeList(0, 1, 0, &size);
    LPPROC_THREAD_ATTRIBUTE_LIST attributes = (LPPROC_THREAD_ATTRIBUTE_LIST)malloc(size);
    int err = 0;
    if (!attributes || !InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
        err = ENOMEM;
    } else if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                          sizeof(HANDLE) * handle_count, 0, 0)) {
        err = EIO;
    }
    if (!err) {
        STARTUPINFOEXW start;
        memset(&start, 0, sizeof start);
        start.StartupInfo.cb = sizeof start;
        start.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        start.StartupInfo.hStdInput = input;
        start.StartupInfo.hStdOutput = output;
        start.StartupInfo.hStdError = output;
        start.lpAttributeList = attributes;
        PROCESS_INFORMATION process;
        std::wstring writable = line;  // CreateProcessW may write into it
        if (CreateProcessW(application.c_str(), &writable[0], 0, 0, TRUE,
                           CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, 0, 0,
                           &start.StartupInfo, &process)) {
            CloseHandle(process.hThread);
            child_process = process.hProcess;
            *pid = (pid_t)(intptr_t)process.hProcess;
        } else {
            err = errno_of_spawn(GetLastError());
        }
    }
    if (attributes) {
        DeleteProcThreadAttributeList(attributes);
        free(attributes);
    }
    CloseHandle(output);
    if (input)
        CloseHandle(input);
    if (err) {
        errno = err;
        return -1;
    }
    return 0;
}

int spawn_failure_status(int err)
{
    switch (err) {
    case ENOENT:
        return 127;
    case EACCES:
    case ENOEXEC:
        return 126;
    default:
        return -1;
    }
}

char *spawn_failure_reason(const char *, int err)
{
    return strdup(strerror(err));
}

int command_ended(pid_t pid, int *status, int *ended_by)
{
    HANDLE h = (HANDLE)(intptr_t)pid;
    *ended_by = 0;
    if (WaitForSingleObject(h, 0) != WAIT_OBJECT_0)
        return 0;
    DWORD code = 255;
    GetExitCodeProcess(h, &code);
    // The whole code: an NTSTATUS such as 0xC0000005 stays what it is.
    *status = (int)code;
    return 1;
}
