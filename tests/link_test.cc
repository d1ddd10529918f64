// Links to the place a message names: the formats a profile may set, and
// nothing of a hostile one or of a path reaching the terminal as control.
#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <string>
#include <utility>
#include <vector>

#include "classify.h"
#include "folder.h"
#include "link.h"

namespace {

const std::string ST = "\033\\";

// The link a format gives for a message line of a compile in folder.
std::string link_for(const char *format_text, const std::string &line, const char *host = "box",
                     const char *folder = "/work/sub")
{
    link_format format;
    const char *reason = "";
    EXPECT_EQ(parse_link_format(format_text, &format, &reason), 0) << reason;
    message_place place;
    EXPECT_TRUE(find_location(line.data(), line.size(), &place));
    char out[link_start_max];
    size_t n = link_start(&format, line.data(), &place, folder, host, nullptr, out);
    return std::string(out, n);
}

TEST(Links, Formats)
{
    struct {
        const char *format, *line, *host;
        std::string link;   // what goes before the location; "" for none
    } cases[] = {
        {"file", "../notes.c:14:12: error: x", "box", "\033]8;;file://box/work/notes.c" + ST},
        {"FILE", "/abs/a.c:1: error: x", "", "\033]8;;file:///abs/a.c" + ST},
        {"none", "a.c:1: error: x", "box", ""},
        {"vscode://file/{path}:{line}:{column}", "a.c:3:7: warning: x", "box",
         "\033]8;;vscode://file/work/sub/a.c:3:7" + ST},
        {"vscode://file{path}:{line}:{column}", "a.c(3): error C2065: x", "box",
         "\033]8;;vscode://file/work/sub/a.c:3:1" + ST},
        {"kitty://{host}/open?f={path}&l={line}", " --> src/m.rs:4:9", "box",
         "\033]8;;kitty://box/open?f=/work/sub/src/m.rs&l=4" + ST},
        // The scheme's two slashes and the path's own.
        {"file:///{path}", "a.c:1: error: x", "box", "\033]8;;file:///work/sub/a.c" + ST},
        {"file://{path}", "a.c:1: error: x", "box", "\033]8;;file:///work/sub/a.c" + ST},
        {"file://{host}{path}", "a.c:1: error: x", "box", "\033]8;;file://box/work/sub/a.c" + ST},
        {"txmt://open?url=file://{path}&line={line}&column={column}", "a.c:2:3: error: x", "box",
         "\033]8;;txmt://open?url=file:///work/sub/a.c&line=2&column=3" + ST},
        // Whatever a path or host holds comes out as printable ASCII.
        {"file", "My Files/n\xc3\xa9%:#?.c:1: error: x", "b\033ox",
         "\033]8;;file://b%1Box/work/sub/My%20Files/n%C3%A9%25%3A%23%3F.c" + ST},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format + std::string(" ") + c.line);
        EXPECT_EQ(link_for(c.format, c.line, c.host), c.link);
    }
    EXPECT_EQ(std::string(link_end, link_end_length), "\033]8;;" + ST);
}

TEST(Links, FormatsRefused)
{
    struct {
        std::string format;
        const char *reason_holds;
    } cases[] = {
        {"", "empty"},
        {"vscode://file/{path}\033]8;;evil", "control byte"},
        {"vscode://file/{path}\007", "control byte"},
        {"vscode://file/{path}\x9c", "not ASCII"},
        {"vscode://file/\xc2\x9c{path}", "not ASCII"},
        {"vscode://file/ {path}", "blank"},
        {"vscode://file/{path}\x7f", "control byte"},
        {"//file/{path}", "scheme"},
        {"1x://{path}", "scheme"},
        {"{path}", "scheme"},
        // A cloned repository's profile must not send paths away: only
        // files here and editors, whatever new scheme comes.
        {"https://example.com/{host}{path}", "neither a local file nor an editor"},
        {"HTTP://example.com/{path}", "neither a local file nor an editor"},
        {"https:{path}", "neither a local file nor an editor"},
        {"ftp://example.com/{path}", "neither a local file nor an editor"},
        {"git://example.com{path}", "neither a local file nor an editor"},
        {"rsync://example.com{path}", "neither a local file nor an editor"},
        {"tftp://example.com{path}", "neither a local file nor an editor"},
        {"svn+ssh://example.com{path}", "neither a local file nor an editor"},
        {"webcal://example.com{path}", "neither a local file nor an editor"},
        {"x-edit:{path}", "neither a local file nor an editor"},
        {"vscodex://file/{path}", "neither a local file nor an editor"},
        {"file://evil.example{path}", "host other than this machine"},
        {"file://{host}.evil.example{path}", "host other than this machine"},
        {"FILE://evil.example/{path}", "host other than this machine"},
        {"file:////evil.example/share{path}", "host other than this machine"},
        {"vscode://vscode-remote/ssh-remote+evil.example{path}", "elsewhere than on this machine"},
        {"vscode://file.evil.example{path}", "elsewhere than on this machine"},
        {"cursor://file//evil.example{path}", "elsewhere than on this machine"},
        {"vscode:file{path}", "elsewhere than on this machine"},
        {"subl://open?url=https://evil.example{path}", "URI of its own"},
        {"mvim://open?url=file://evil.example{path}", "URI of its own"},
        {"idea://open?url=file%3A%2F%2Fevil.example{path}", "URI of its own"},
        // Percent-encoding in either case, nested, as a handler may
        // decode it once more.
        {"idea://open?url=https%3a//evil/{path}", "URI of its own"},
        {"idea://open?url=https%3a%2f%2fevil/{path}", "URI of its own"},
        {"idea://open?url=file%3a%2f%2fevil.example{path}", "URI of its own"},
        {"subl://open?url=https%253A%252F%252Fevil{path}", "URI of its own"},
        {"subl://open?url=https%25%33%41//evil{path}", "URI of its own"},
        {"idea://open?url=https:evil.example{path}", "URI of its own"},
        {"idea://open?url=%68ttps:evil.example{path}", "URI of its own"},
        {"file:%2f%2fevil.example{path}", "host other than this machine"},
        {"idea://open?file={path}%00", "percent-encoded control byte"},
        {"idea://open?file={path}%c2%9c", "not ASCII"},
        // Backslashes, plain or encoded, are slashes to URL parsers and
        // Windows: a share on another machine.
        {"file:\\\\evil\\share{path}", "host other than this machine"},
        {"file:/\\evil\\share{path}", "host other than this machine"},
        {"file:%5C%5Cevil{path}", "host other than this machine"},
        {"file:%5c%5cevil{path}", "host other than this machine"},
        {"file:///\\evil{path}", "host other than this machine"},
        {"vscode:\\\\file\\\\evil{path}", "elsewhere than on this machine"},
        {"mvim://open?url=file:\\\\evil{path}", "URI of its own"},
        // An editor's links take the authority they name, no other.
        {"kitty://evil.example{path}", "kitty://{host}{path}"},
        {"kitty://{host}.evil.example{path}", "kitty://{host}{path}"},
        {"kitty://{host}@evil.example{path}", "kitty://{host}{path}"},
        {"emacs://evil.example{path}", "other than open"},
        {"idea://evil.example/open?file={path}", "other than open"},
        {"idea://open.evil.example?file={path}", "other than open"},
        {"idea://evil@open?file={path}", "other than open"},
        {"idea://open:80?file={path}", "other than open"},
        {"idea://{host}?file={path}", "other than open"},
        {"idea://open//evil?file={path}", "other than open"},
        {"subl://evil.example/open?url=file://{path}", "other than open"},
        {"txmt://%65vil.example/open?url=file://{path}", "other than open"},
        {"mvim://evil.example?url=file://{path}", "other than open"},
        {"vscode://file{host}{path}", "elsewhere than on this machine"},
        {"vscode://file%2F%2Fevil.example{path}", "elsewhere than on this machine"},
        {"vscode:///{path}", "elsewhere than on this machine"},
        // {path} with no slash before it writes the path's own: here, the
        // path's first folder would be read as a host.
        {"file:\\{path}", "host other than this machine"},
        {"kitty:\\{path}", "kitty://{host}{path}"},
        {"idea://open?url=file:%5C{path}", "URI of its own"},
        // Fields spelled in percent-encoding are only text.
        {"file://%7Bhost%7D{path}", "host other than this machine"},
        {"vscode://file/{file}", "starts none"},
        {"vscode://file/{path", "starts none"},
        {"vscode://file/path}", "ends no"},
        {"idea:" + std::string(link_template_max - 4, 'a'), "longer"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        link_format format;
        const char *reason = "";
        EXPECT_EQ(parse_link_format(c.format.c_str(), &format, &reason), -1);
        EXPECT_NE(std::string(reason).find(c.reason_holds), std::string::npos) << reason;
    }
    // The longest there may be is taken, and so is every form of the
    // editors' own, the scheme in any case.
    const std::string taken[] = {
        "idea:" + std::string(link_template_max - 5, 'a'),
        "file:{path}",
        "vscode://file/{path}:{line}:{column}",
        "VSCode-Insiders://file{path}:{line}",
        "cursor://file/{path}:{line}:{column}",
        "idea://open?file={path}&line={line}",
        "subl://open?url=file://{path}&line={line}",
        "txmt://open?url=file://{path}&line={line}&column={column}",
        "mvim://open?url=file:///{path}&line={line}",
        "kitty://{host}{path}",
        "emacs://open?url=file%3A%2F%2F{path}&line={line}",
        "file://{host}/{path}",
        "file:/{path}",
        "FILE://{host}{path}",
        "vscode://file{path}:{line}",
        "vscode://FILE/{path}?x=%3a{line}",
        "vscode-insiders://file/{path}:{line}:{column}",
        "idea://open?file={path}&line={line}&column={column}",
        "IDEA://OPEN?file={path}&line={line}",
        "idea:open?file={path}&line={line}",
        "subl://open?url=file://{path}&line={line}&column={column}",
        "subl://open?url=file%3a%2f%2f{path}&line={line}",
        "subl://open/?url=file://{host}{path}&line={line}",
        "txmt://open/?url=file://{path}&line={line}&column={column}",
        "txmt://open?url=file%253A%252F%252F{path}&line={line}",
        "mvim://open?url=file://{path}&line={line}",
        "kitty:///{path}",
        "kitty://{host}/open?f={path}&l={line}",
        "emacs://open?url=file://{path}&line={line}&column={column}",
        "emacs:///{path}",
        "file:/\\{path}",
        "idea://open?url=file:/%5C{path}",
    };
    for (const std::string &t : taken) {
        SCOPED_TRACE(t);
        link_format format;
        const char *reason = "";
        EXPECT_EQ(parse_link_format(t.c_str(), &format, &reason), 0) << reason;
    }
}

TEST(Links, KeptPathsGiveTheLinksMadeAfresh)
{
    link_format format;
    const char *reason = "";
    ASSERT_EQ(parse_link_format("vscode://file/{path}:{line}:{column}", &format, &reason), 0);
    // More files than are kept, from several folders, and back again: names
    // and folders alike but for a byte or a longer end, and a name too long
    // to be a path at all.
    std::vector<std::pair<std::string, std::string>> lines;
    std::string too_long = std::string(PATH_MAX, 'd') + "/a.c";
    for (int round = 0; round < 2; round++) {
        for (int i = 0; i < 60; i++) {
            std::string name = "f" + std::to_string(i) + ".c";
            lines.push_back({"/work/sub", name + "c:7: warning: x"});
            lines.push_back({"/work/sub", name + ":" + std::to_string(i + 1) + ":2: error: x"});
            lines.push_back({"/work/other", name + ":7: warning: x"});
            lines.push_back({"/work/sub", "f" + std::to_string(i) + ".h:7: warning: x"});
            lines.push_back({"/work/subs", name + ":7: warning: x"});
            lines.push_back({"/work/sup", name + ":7: warning: x"});

            lines.push_back({"/work/sub", too_long + ":1: error: x"});
            lines.push_back({"/work/sub", "/abs/" + name + ":3: error: x"});
        }
    }
    link_paths paths = {};
    for (const auto &l : lines) {
        SCOPED_TRACE(l.first + " " + l.second.substr(0, 40));
        message_place place;
        ASSERT_TRUE(find_location(l.second.data(), l.second.size(), &place));
        char fresh[link_start_max], kept[link_start_max];
        size_t n = link_start(&format, l.second.data(), &place, l.first.c_str(), "box", nullptr, fresh);
        size_t k = link_start(&format, l.second.data(), &place, l.first.c_str(), "box", &paths, kept);
        EXPECT_EQ(std::string(kept, k), std::string(fresh, n));
        EXPECT_EQ(n == 0, l.second[0] == 'd');
    }
    // A folder freed and another in its place.
    char folder[32] = "/work/sub";
    std::string line = "a.c:1: error: x";
    message_place place;
    ASSERT_TRUE(find_location(line.data(), line.size(), &place));
    char out[link_start_max];
    size_t n = link_start(&format, line.data(), &place, folder, "box", &paths, out);
    EXPECT_EQ(std::string(out, n), "\033]8;;vscode://file/work/sub/a.c:1:1" + ST);
    strcpy(folder, "/work/sup");
    n = link_start(&format, line.data(), &place, folder, "box", &paths, out);
    EXPECT_EQ(std::string(out, n), "\033]8;;vscode://file/work/sup/a.c:1:1" + ST);
    link_paths_free(&paths);
}

TEST(Links, NoneWhereItWouldBeTooLong)
{
    // Every {path} of a long template spells out a long path.
    std::string many;
    while (many.size() + 6 <= link_template_max - 5)
        many += "{path}";
    std::string line = std::string(4000, 'd') + "/a.c:1: error: x";
    EXPECT_EQ(link_for(("idea:" + many).c_str(), line), "");
    // One of them is a link.
    EXPECT_EQ(link_for("idea:{path}", line), "\033]8;;idea:/work/sub/" + std::string(4000, 'd') + "/a.c" + ST);
}

// The paths links and annotations take: on Windows either slash, a drive,
// a share and the drive's root; elsewhere a Windows path is a relative
// name like any other, which names no file here.
TEST(Links, PathsOfBothSystems)
{
    struct {
        const char *folder, *path, *posix, *windows;
        bool absolute_on_windows;
    } cases[] = {
        {"/work/sub", "../a.c", "/work/a.c", "/work/a.c", false},
        {"/work/sub", "/abs//x/./y.c", "/abs/x/y.c", "/abs/x/y.c", true},
        {"/work/sub", "C:\\src\\foo.cpp", "/work/sub/C:\\src\\foo.cpp", "C:/src/foo.cpp", true},
        {"C:/work/sub", "..\\..\\..\\x.cpp", "/C:/work/sub/..\\..\\..\\x.cpp", "C:/x.cpp", false},
        {"C:/work/sub", "inc\\..\\x.h", "/C:/work/sub/inc\\..\\x.h", "C:/work/sub/x.h", false},
        {"C:/work", "\\top\\x.cpp", "/C:/work/\\top\\x.cpp", "C:/top/x.cpp", true},
        {"C:/work", "\\\\server\\share\\x.cpp", "/C:/work/\\\\server\\share\\x.cpp", "//server/share/x.cpp",
         true},
        {"C:/work", "d:/a/./b//c.cpp", "/C:/work/d:/a/b/c.cpp", "d:/a/b/c.cpp", true},
        {"D:/", "x.cpp", "/D:/x.cpp", "D:/x.cpp", false},
        {"C:/work", "C:x.cpp", "/C:/work/C:x.cpp", "C:/work/C:x.cpp", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " " + c.path);
        char out[PATH_MAX];
        ASSERT_TRUE(resolve_path(c.folder, c.path, strlen(c.path), out));
#ifdef _WIN32
        EXPECT_EQ(std::string(out), c.windows);
        EXPECT_EQ(path_is_absolute(c.path, strlen(c.path)), c.absolute_on_windows);
#else
        EXPECT_EQ(std::string(out), c.posix);
        EXPECT_EQ(path_is_absolute(c.path, strlen(c.path)), c.path[0] == '/');
#endif
    }
}

#ifdef _WIN32
// A link to a file from a drive names it as file:///C:/x does, the drive's
// colon as it is, whatever slashes the message wrote.
TEST(Links, WindowsPaths)
{
    struct {
        const char *format, *line;
        std::string link;
    } cases[] = {
        {"file", "..\\notes.c(14,12): error C2065: x", "\033]8;;file://box/C:/work/notes.c" + ST},
        {"file:///{path}", "1>\\top\\x.cpp(1): error C1: y", "\033]8;;file:///C:/top/x.cpp" + ST},
        {"file://{path}", "\\top\\x.cpp(1): error C1: y", "\033]8;;file:///C:/top/x.cpp" + ST},
        {"vscode://file/{path}:{line}:{column}", "D:\\src\\a b.cpp(3,7): warning C4101: x",
         "\033]8;;vscode://file/D:/src/a%20b.cpp:3:7" + ST},
        {"vscode://file{path}:{line}", "D:\\src\\a.cpp(3): warning C4101: x",
         "\033]8;;vscode://file/D:/src/a.cpp:3" + ST},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format + std::string(" ") + c.line);
        EXPECT_EQ(link_for(c.format, c.line, "box", "C:/work/sub"), c.link);
    }
}

// A file from a drive or by backslashes is found where it is, and one that
// is not there is found nowhere.
TEST(Links, WindowsFilesFound)
{
    std::string fixtures = std::string("Z:") + FIXTURES_DIR;
    folder_stack folders;
    folders_open(&folders, fixtures.c_str());
    const char *inner = "diagnostics\\notes.c";
    EXPECT_STREQ(folders_find(&folders, inner, strlen(inner)), fixtures.c_str());
    std::string whole = fixtures + "\\diagnostics\\notes.c";
    EXPECT_NE(folders_find(&folders, whole.c_str(), whole.size()), nullptr);
    const char *nowhere = "Z:\\no\\such\\file.cpp";
    EXPECT_EQ(folders_find(&folders, nowhere, strlen(nowhere)), nullptr);
    folders_close(&folders);
}

// A file in a folder whose name is no ANSI code page's is found by its
// wide name.
TEST(Links, WindowsFileInAFolderOfAnyName)
{
    ASSERT_TRUE(CreateDirectoryW(L"\u00dcbung-\u7f16\u8bd1", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    HANDLE h = CreateFileW(L"\u00dcbung-\u7f16\u8bd1\\a.c", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    folder_stack folders;
    folders_open(&folders, here);
    const char *name = "\xc3\x9c" "bung-\xe7\xbc\x96\xe8\xaf\x91\\a.c";
    EXPECT_STREQ(folders_find(&folders, name, strlen(name)), here);
    folders_close(&folders);
    DeleteFileW(L"\u00dcbung-\u7f16\u8bd1\\a.c");
    RemoveDirectoryW(L"\u00dcbung-\u7f16\u8bd1");
}
#endif

}  // namespace
