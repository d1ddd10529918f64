// The least a wrapper does that runs a compiler on a pipe: starts the
// command line it is given with standard output and error on the pipe,
// copies what comes to its own standard output, and ends with the
// command's exit code. What huecap.exe's start-up is measured against.
#include <windows.h>

#include <string>

int wmain(int, wchar_t **)
{
    // The command line after this program's own name, as it was given.
    const wchar_t *line = GetCommandLineW();
    bool quoted = *line == L'"';
    line++;
    while (*line && (quoted ? *line != L'"' : *line != L' ' && *line != L'\t'))
        line++;
    if (*line == L'"')
        line++;
    while (*line == L' ' || *line == L'\t')
        line++;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, 0, TRUE};
    HANDLE r, w;
    CreatePipe(&r, &w, &inherit, 1 << 16);
    SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = w;
    start.hStdError = w;
    PROCESS_INFORMATION p;
    std::wstring copy = line;
    if (!CreateProcessW(0, &copy[0], 0, 0, TRUE, 0, 0, 0, &start, &p))
        return 127;
    CloseHandle(w);
    static char buffer[1 << 16];
    DWORD n, done;
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    while (ReadFile(r, buffer, sizeof buffer, &n, 0) && n > 0)
        WriteFile(out, buffer, n, &done, 0);
    WaitForSingleObject(p.hProcess, INFINITE);
    DWORD code = 255;
    GetExitCodeProcess(p.hProcess, &code);
    return (int)code;
}
