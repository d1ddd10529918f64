// Times command lines under Windows (wine): launch ROUNDS LINE_A LINE_B
// runs the two in turn ROUNDS times each, standard output and error into
// a pipe that it reads to the end, and prints the median wall time of
// each in milliseconds and their ratio B/A.
#include <windows.h>

#include <algorithm>
#include <stdio.h>
#include <string>
#include <vector>

static double run(const wchar_t *line)
{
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
    LARGE_INTEGER f, t0, t1;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t0);
    if (!CreateProcessW(0, &copy[0], 0, 0, TRUE, 0, 0, 0, &start, &p)) {
        fwprintf(stderr, L"cannot run %ls\n", line);
        ExitProcess(1);
    }
    CloseHandle(w);
    static char buffer[1 << 16];
    DWORD n;
    while (ReadFile(r, buffer, sizeof buffer, &n, 0) && n > 0) {
    }
    WaitForSingleObject(p.hProcess, INFINITE);
    QueryPerformanceCounter(&t1);
    CloseHandle(p.hProcess);
    CloseHandle(p.hThread);
    CloseHandle(r);
    return (double)(t1.QuadPart - t0.QuadPart) * 1000.0 / (double)f.QuadPart;
}

static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int wmain(int argc, wchar_t **argv)
{
    if (argc != 4)
        return 2;
    int rounds = _wtoi(argv[1]);
    std::vector<double> a, b;
    run(argv[2]);  // warm the caches of both
    run(argv[3]);
    for (int i = 0; i < rounds; i++) {
        a.push_back(run(argv[2]));
        b.push_back(run(argv[3]));
    }
    printf("%.2f ms %.2f ms %.3fx\n", median(a), median(b), median(b) / median(a));
    return 0;
}
