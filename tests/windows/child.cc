// What the Windows tests run under huecap.exe:
//   child args ARG...   writes each argument as the C runtime split it,
//                       one "[ARG]" a line, in UTF-8
//   child exit N        ends with exit code N (decimal, unsigned 32 bits)
//   child order N       writes N numbered lines to standard output and
//                       standard error in turn, each flushed
//   child lines T N MS  writes N lines "T I", MS ms apart
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

static void put(HANDLE h, const char *p, size_t n)
{
    DWORD done;
    WriteFile(h, p, (DWORD)n, &done, 0);
}

int wmain(int argc, wchar_t **argv)
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), err = GetStdHandle(STD_ERROR_HANDLE);
    if (argc >= 2 && wcscmp(argv[1], L"args") == 0) {
        for (int i = 2; i < argc; i++) {
            char text[4096];
            int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, text, sizeof text, 0, 0);
            put(out, "[", 1);
            put(out, text, n > 0 ? (size_t)n - 1 : 0);
            put(out, "]\n", 2);
        }
        return 0;
    }
    if (argc == 3 && wcscmp(argv[1], L"exit") == 0)
        ExitProcess((UINT)wcstoul(argv[2], 0, 10));
    if (argc == 3 && wcscmp(argv[1], L"order") == 0) {
        int n = _wtoi(argv[2]);
        for (int i = 0; i < n; i++) {
            char line[32];
            int k = snprintf(line, sizeof line, "%s %d\n", i % 2 ? "err" : "out", i);
            put(i % 2 ? err : out, line, (size_t)k);
            FlushFileBuffers(i % 2 ? err : out);
        }
        return 0;
    }
    if (argc == 5 && wcscmp(argv[1], L"lines") == 0) {
        int n = _wtoi(argv[3]), ms = _wtoi(argv[4]);
        for (int i = 0; i < n; i++) {
            char line[64];
            int k = snprintf(line, sizeof line, "%ls %d\n", argv[2], i);
            put(out, line, (size_t)k);
            Sleep((DWORD)ms);
        }
        return 0;
    }
    return 2;
}
