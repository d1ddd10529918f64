// huecap.exe as a user of the Windows console runs it, under wine: the
// words that reach the compiler, batch files, exit codes, the order of
// the two streams, colour, and where the profile is found.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

std::wstring wide(const std::string &s)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, 0, 0);
    std::wstring w(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, &w[0], n);
    w.resize(n - 1);
    return w;
}

// The folder of this test program, which the build fills with huecap.exe
// (one up) and child.exe (here).
std::wstring own_folder()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(0, path, MAX_PATH);
    std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L"\\/"));
}

std::wstring huecap_exe()
{
    std::wstring tests = own_folder();
    return tests.substr(0, tests.find_last_of(L"\\/")) + L"\\huecap.exe";
}

std::wstring child_exe()
{
    return own_folder() + L"\\child.exe";
}

struct result {
    DWORD status = 0;
    std::string out;  // standard output and standard error, as they came
};

// A fresh folder, removed at the end, whose path holds non-ASCII names.
struct temp_folder {
    std::wstring path;
    explicit temp_folder(const std::wstring &name)
    {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        path = std::wstring(base) + L"huecap-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(GetTickCount64()) + L"-" + name;
        CreateDirectoryW(path.c_str(), 0);
    }
    ~temp_folder() { remove_all(path); }
    static void remove_all(const std::wstring &dir)
    {
        WIN32_FIND_DATAW found;
        HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = found.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                std::wstring full = dir + L"\\" + name;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    remove_all(full);
                else
                    DeleteFileW(full.c_str());
            } while (FindNextFileW(h, &found));
            FindClose(h);
        }
        RemoveDirectoryW(dir.c_str());
    }
    void write(const std::wstring &name, const std::string &text) const
    {
        HANDLE h = CreateFileW((path + L"\\" + name).c_str(), GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
        DWORD done;
        WriteFile(h, text.data(), (DWORD)text.size(), &done, 0);
        CloseHandle(h);
    }
};

// Environment changes for one run: L"NAME=value" sets, L"NAME" unsets.
// Every run starts without the variables that change what huecap writes,
// and with the user's folders in an empty one.
using env_changes = std::vector<std::wstring>;

struct env_guard {
    std::vector<std::pair<std::wstring, std::wstring>> saved;
    std::vector<std::wstring> unset_after;
    explicit env_guard(const env_changes &changes)
    {
        static temp_folder nowhere(L"home");
        env_changes all = {L"NO_COLOR", L"CLICOLOR_FORCE", L"MAKE_TERMOUT", L"GITHUB_ACTIONS",
                           L"HUECAP_LEVEL", L"HUECAP_LINKS=none", L"HOME=" + nowhere.path,
                           L"USERPROFILE=" + nowhere.path, L"DJDIR=" + nowhere.path};
        all.insert(all.end(), changes.begin(), changes.end());
        for (const std::wstring &c : all) {
            size_t eq = c.find(L'=');
            std::wstring name = c.substr(0, eq);
            wchar_t old[32768];
            DWORD n = GetEnvironmentVariableW(name.c_str(), old, 32768);
            if (n)
                saved.emplace_back(name, std::wstring(old, n));
            else
                unset_after.push_back(name);
            SetEnvironmentVariableW(name.c_str(), eq == std::wstring::npos ? 0 : c.c_str() + eq + 1);
        }
    }
    ~env_guard()
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            SetEnvironmentVariableW(it->first.c_str(), it->second.c_str());
        for (const std::wstring &name : unset_after)
            SetEnvironmentVariableW(name.c_str(), 0);
    }
};

// Runs program with the command line tail as it is written (no quoting
// added), standard output and error on one pipe, in folder (or here),
// ended after a minute.
result run_line(const std::wstring &program, const std::wstring &tail, const env_changes &env = {},
                const std::wstring &folder = L"")
{
    env_guard guard(env);
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, 0, TRUE};
    HANDLE read_end, write_end;
    EXPECT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 0));
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = write_end;
    start.hStdError = write_end;
    PROCESS_INFORMATION process;
    std::wstring line = L"\"" + program + L"\" " + tail;
    result r;
    BOOL started = CreateProcessW(program.c_str(), &line[0], 0, 0, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                  0, folder.empty() ? 0 : folder.c_str(), &start, &process);
    CloseHandle(write_end);
    EXPECT_TRUE(started) << GetLastError();
    if (!started) {
        CloseHandle(read_end);
        return r;
    }
    HANDLE job = CreateJobObjectW(0, 0);
    AssignProcessToJobObject(job, process.hProcess);
    char buffer[4096];
    DWORD n;
    ULONGLONG deadline = GetTickCount64() + 60000;
    while (ReadFile(read_end, buffer, sizeof buffer, &n, 0) && n > 0 && GetTickCount64() < deadline)
        r.out.append(buffer, n);
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateJobObject(job, 255);
        ADD_FAILURE() << "ran past its deadline";
    }
    GetExitCodeProcess(process.hProcess, &r.status);
    CloseHandle(job);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(read_end);
    return r;
}

result huecap(const std::wstring &tail, const env_changes &env = {}, const std::wstring &folder = L"")
{
    return run_line(huecap_exe(), tail, env, folder);
}

std::wstring quoted(const std::wstring &path)
{
    return L"\"" + path + L"\"";
}

// Each command line tail is split by the C runtime in huecap.exe, built
// again by huecap.exe for the child, and split again there: the child
// must see the words huecap.exe saw.
struct argv_case {
    const char *typed;     // as written on the command line
    const char *expected;  // the words, each as "[word]\n"
};

const argv_case argv_cases[] = {
    {"plain", "[plain]\n"},
    {"\"with blank\" two", "[with blank]\n[two]\n"},
    {"\"\" \"\"", "[]\n[]\n"},
    {"\"a\\\"b\"", "[a\"b]\n"},
    {"a\\\\\\\"b", "[a\\\"b]\n"},
    {"\"trailing\\\\\"", "[trailing\\]\n"},
    {"\"C:\\with blank\\\\\"", "[C:\\with blank\\]\n"},
    {"back\\slash\\\\ \\\\server\\share", "[back\\slash\\\\]\n[\\\\server\\share]\n"},
    {"\"\\\"\"", "[\"]\n"},
    {"\"tab\there\"", "[tab here]\n"},  // the tab reaches it; huecap shows tabs as blanks
    {"\xc3\x9c" "bung \xe7\xbc\x96\xe8\xaf\x91", "[\xc3\x9c" "bung]\n[\xe7\xbc\x96\xe8\xaf\x91]\n"},
    {"%PATH% !x!", "[%PATH%]\n[!x!]\n"},
    {"\"&|<>^\" &|<>^", "[&|<>^]\n[&|<>^]\n"},
};

TEST(WindowsRun, EveryWordReachesTheCompilerAsGiven)
{
    for (const argv_case &c : argv_cases) {
        result r = huecap(L"-nc " + quoted(child_exe()) + L" args " + wide(c.typed));
        EXPECT_EQ(r.status, 0u) << c.typed;
        EXPECT_EQ(r.out, c.expected) << c.typed;
    }
}

TEST(WindowsRun, TheExitCodeComesBackWhole)
{
    for (unsigned long code : {0ul, 1ul, 255ul, 256ul, 0xC000013Aul, 0xC0000005ul}) {
        result r = huecap(L"-nc " + quoted(child_exe()) + L" exit " + std::to_wstring(code));
        EXPECT_EQ(r.status, code);
        EXPECT_EQ(r.out, "");
    }
}

TEST(WindowsRun, OutputAndErrorKeepTheirOrder)
{
    result r = huecap(L"-nc " + quoted(child_exe()) + L" order 200");
    std::string expected;
    for (int i = 0; i < 200; i++)
        expected += (i % 2 ? "err " : "out ") + std::to_string(i) + "\n";
    EXPECT_EQ(r.out, expected);
}

TEST(WindowsRun, AProgramIsFoundAsCmdFindsIt)
{
    temp_folder dir(L"found");
    CopyFileW(child_exe().c_str(), (dir.path + L"\\tool.exe").c_str(), FALSE);
    // By its name without .exe, from the current folder first.
    result here = huecap(L"-nc tool args x", {}, dir.path);
    EXPECT_EQ(here.status, 0u);
    EXPECT_EQ(here.out, "[x]\n");
    // Through PATH.
    wchar_t path[32768];
    GetEnvironmentVariableW(L"PATH", path, 32768);
    result on_path = huecap(L"-nc tool args y", {L"PATH=" + dir.path + L";" + path});
    EXPECT_EQ(on_path.out, "[y]\n");
    result missing = huecap(L"-nc no-such-tool-anywhere");
    EXPECT_EQ(missing.status, 127u);
    EXPECT_NE(missing.out.find("no-such-tool-anywhere"), std::string::npos) << missing.out;
}

// A batch file that shows its words as cmd.exe was given them; anything
// cmd.exe ran from a word would show as a line of its own, or a file.
const char batch_text[] = "@echo off\r\necho %*\r\n";

TEST(WindowsBatch, MetacharactersRunNothing)
{
    temp_folder dir(L"batch");
    dir.write(L"show.bat", batch_text);
    const char *words[][2] = {
        {"\"a&echo INJECTED\"", "\"a&echo INJECTED\""},
        {"\"x|echo INJECTED\"", "\"x|echo INJECTED\""},
        {"\"<nul >INJECTED.txt ^\"", "\"<nul >INJECTED.txt ^\""},
        {"\"\\\"&echo INJECTED&\\\"\"", "\"\"\"&echo INJECTED&\"\"\""},
        {"\"(echo INJECTED) !OS!\"", "\"(echo INJECTED) !OS!\""},
        {"\"trailing\\\\\"", "\"trailing\\\\\""},
    };
    for (auto &w : words) {
        result r = huecap(L"-nc show.bat " + wide(w[0]) + L" second", {}, dir.path);
        EXPECT_EQ(r.status, 0u) << w[0];
        EXPECT_EQ(r.out, std::string(w[1]) + " \"second\"\n") << w[0];
        EXPECT_EQ(GetFileAttributesW((dir.path + L"\\INJECTED.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    }
}

TEST(WindowsBatch, AWordCmdWouldExpandIsRefused)
{
    temp_folder dir(L"refused");
    dir.write(L"show.bat", batch_text);
    for (const wchar_t *word : {L"%PATH%", L"100%", L"\"%OS%\""}) {
        result r = huecap(L"-nc show.bat " + std::wstring(word), {}, dir.path);
        EXPECT_EQ(r.status, 255u) << r.out;
        EXPECT_NE(r.out.find("batch file"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("["), std::string::npos) << r.out;  // never ran
    }
}

const char messages[] = "foo.c:1:2: error: bad\nfoo.c:3: warning: odd \xff\xfe \xc3\x9c\n";

TEST(WindowsColour, PipedPlainUnlessForcedAndBytesUnchanged)
{
    temp_folder dir(L"colour");
    dir.write(L"log.txt", messages);
    std::wstring type = L"-nc cmd /c type log.txt";
    EXPECT_EQ(huecap(type, {}, dir.path).out, messages);
    EXPECT_EQ(huecap(type, {L"CLICOLOR_FORCE=1", L"NO_COLOR=1"}, dir.path).out, messages);
    EXPECT_EQ(huecap(type, {L"CLICOLOR_FORCE=1"}, dir.path).out,
              "\033[91mfoo.c:1:2: error: bad\033[0m\n"
              "\033[93mfoo.c:3: warning: odd \xff\xfe \xc3\x9c\033[0m\n");
}

TEST(WindowsProfile, FoundHereInTheHomeFolderAndBesideTheProgram)
{
    temp_folder root(wide("\xc3\x9c" "bung-\xe7\xbc\x96\xe8\xaf\x91"));
    std::wstring here = root.path + L"\\" + wide("\xc3\x9c" "bung");
    CreateDirectoryW(here.c_str(), 0);
    CreateDirectoryW((root.path + L"\\home").c_str(), 0);
    CreateDirectoryW((root.path + L"\\bin").c_str(), 0);
    CreateDirectoryW((root.path + L"\\share").c_str(), 0);
    CreateDirectoryW((root.path + L"\\share\\huecap").c_str(), 0);
    CopyFileW(huecap_exe().c_str(), (root.path + L"\\bin\\huecap.exe").c_str(), FALSE);
    std::string cfg = "[colours]\nerror = green\n";
    auto used = [&](const env_changes &env) {
        result r = run_line(root.path + L"\\bin\\huecap.exe", L"-d cmd /c exit 0", env, here);
        size_t at = r.out.find("Using configuration file '");
        return at == std::string::npos ? std::string("none")
                                       : r.out.substr(at + 26, r.out.find('\'', at + 26) - at - 26);
    };
    // huecap names a folder it found with forward slashes, one it was
    // given (HOME) as it was given.
    auto name_of = [](const std::wstring &w, bool found = true) {
        int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, 0, 0, 0, 0);
        std::string s(n - 1, '\0');
        WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &s[0], n, 0, 0);
        for (char &c : s)
            if (c == '\\' && found)
                c = '/';
        return s;
    };
    env_changes no_djdir = {L"DJDIR", L"HOME=" + root.path + L"\\home", L"USERPROFILE"};
    // Beside the program: its folder's share/huecap.
    root.write(L"share\\huecap\\huecap.cfg", cfg);
    EXPECT_EQ(used(no_djdir), name_of(root.path + L"\\share\\huecap\\huecap.cfg"));
    // The user's folder: HOME, else USERPROFILE.
    root.write(L"home\\huecap.cfg", cfg);
    std::string home = name_of(root.path + L"\\home", false) + "/huecap.cfg";
    EXPECT_EQ(used(no_djdir), home);
    EXPECT_EQ(used({L"DJDIR", L"HOME", L"USERPROFILE=" + root.path + L"\\home"}), home);
    // The current folder first.
    root.write(wide("\xc3\x9c" "bung\\huecap.cfg"), cfg);
    EXPECT_EQ(used(no_djdir), name_of(here + L"\\huecap.cfg"));
}

// Two runs that write into one file, as make -j hands its compiles: the
// one that starts second finds the first there and holds its lines, to
// write them in one turn, none of the first's among them.
TEST(WindowsShare, ARunOnAFileAnotherWritesToComesOutWhole)
{
    temp_folder dir(L"share");
    std::wstring log = dir.path + L"\\log.txt";
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, 0, TRUE};
    HANDLE file = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inherit, CREATE_ALWAYS, 0, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    env_guard guard({});
    auto start = [&](const wchar_t *tag) {
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = si.hStdError = file;
        PROCESS_INFORMATION p;
        std::wstring line = quoted(huecap_exe()) + L" -nc " + quoted(child_exe()) + L" lines " +
                            tag + L" 6 100";
        EXPECT_TRUE(CreateProcessW(huecap_exe().c_str(), &line[0], 0, 0, TRUE, 0, 0, 0, &si, &p));
        CloseHandle(p.hThread);
        return p.hProcess;
    };
    auto written = [&]() {
        HANDLE h = CreateFileW(log.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0,
                               OPEN_EXISTING, 0, 0);
        char text[4096];
        DWORD n = 0;
        ReadFile(h, text, sizeof text, &n, 0);
        CloseHandle(h);
        return std::string(text, n);
    };
    HANDLE first = start(L"first");
    // The first is running once its first line is out.
    for (int i = 0; i < 1000 && written().empty(); i++)
        Sleep(10);
    HANDLE second = start(L"second");
    EXPECT_EQ(WaitForSingleObject(first, 30000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(second, 30000), WAIT_OBJECT_0);
    CloseHandle(first);
    CloseHandle(second);
    CloseHandle(file);
    std::string out = written();
    std::string block = "second 0\nsecond 1\nsecond 2\nsecond 3\nsecond 4\nsecond 5\n";
    EXPECT_NE(out.find(block), std::string::npos) << out;
    for (int i = 0; i < 6; i++)
        EXPECT_NE(out.find("first " + std::to_string(i) + "\n"), std::string::npos) << out;
}

}  // namespace
