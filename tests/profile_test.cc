/*
 * Runs the INI reader over small profiles and checks both what it returns and what it hands back.
 * Profiles are written as p.cfg into a temporary folder and read by path; a folder itself and a
 * /proc file stand in for what cannot be read. GetPrivateProfileString is checked for one value
 * copied into the caller's buffer, profile_section_keys and profile_keys for the lines they pass
 * to a callback. Trouble is told in two ways: the first gives 0 and the default, the other two
 * give -1.
 */
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ini.h"
#include "support.h"

namespace {

struct profile_case {
    const char *name;
    std::string content;  // "-": no such file
    const char *dest;
    // Length of the text copied, without its NUL, be it the value or the default: "cyan" for a
    // missing key gives 4. A missing file gives 0, though "cyan" is copied all the same.
    int result;
};

// Section colours, key info, default cyan, a 16-byte destination.
const profile_case profile_cases[] = {
    {"no such file", "-", "cyan", 0},
    {"plain value", "[colours]\ninfo=red\n", "red", 3},
    {"blanks around everything", "[colours]\n  info   =   light-red    \n", "light-red", 9},
    {"empty value", "[colours]\ninfo=\n", "", 0},
    {"comment is part of the value", "[colours]\ninfo=red ; my colour\n", "red ; my colour", 15},
    {"section names keep their case", "[Colours]\ninfo=red\n", "cyan", 4},
    {"blanks are part of the name", "[ colours ]\ninfo=red\n", "cyan", 4},
    {"header with a comment is no header", "[colours] ; main\ninfo=red\n", "cyan", 4},
    {"key before any header", "info=red\n[colours]\n", "cyan", 4},
    {"first block wins", "[colours]\ninfo=red\n[other]\n[colours]\ninfo=blue\n", "red", 3},
    {"later block of the section", "[colours]\n[other]\ninfo=red\n[colours]\ninfo=blue\n", "blue", 4},
    {"comments skipped", "[colours]\n; info=red\n  # info=red\ninfo=blue\n", "blue", 4},
    {"truncated to the destination", "[colours]\ninfo=light-magenta-and-more\n", "light-magenta-a", 15},
    {"blank and whitespace lines", "\n   \n\t\n[colours]\n \t \ninfo=red\n", "red", 3},
    {"dos line ends", "[colours]\r\ninfo=red\r\n", "red", 3},
    {"key names keep their case", "[colours]\nInfo=red\n", "cyan", 4},
    {"key with blanks inside", "[colours]\nin fo=red\n", "cyan", 4},
    {"line without =", "[colours]\ninfo red\ninfo=green\n", "green", 5},
    {"value with =", "[colours]\ninfo=a=b\n", "a=b", 3},
    // Lines over 255 characters: only their first 255 count.
    {"tail of a long comment is no line",
     "[colours]\n;" + std::string(300, ' ') + "info=red\n", "cyan", 4},
    {"tail of a long line with a NUL in it is no line",
     std::string("[colours]\n;\0", 13) + std::string(300, ' ') + "info=red\n", "cyan", 4},
    {"tail of a long key line is no line",
     "[colours]\nother=green" + std::string(300, ' ') + "info=red\n", "cyan", 4},
    {"long value cut only to the destination",
     "[colours]\ninfo=" + std::string(300, 'x') + "\n", "xxxxxxxxxxxxxxx", 15},
    // As a Windows editor saves it.
    {"byte-order mark", "\xEF\xBB\xBF[colours]\r\ninfo=red\r\n", "red", 3},
    {"byte-order mark before a key", "\xEF\xBB\xBFinfo=red\n[colours]\ninfo=blue\n", "blue", 4},
    {"byte-order mark only at the start", "[colours]\n\xEF\xBB\xBFinfo=red\n", "cyan", 4},
    {"part of a byte-order mark", "\xEF\xBB[colours]\ninfo=red\n", "cyan", 4},
    {"no line end at the end", "[colours]\ninfo=red", "red", 3},
};

TEST(ProfileReader, TableOfFiles)
{
    for (const profile_case &c : profile_cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so that the "-" row and the others never meet a p.cfg left by
        // another row.
        temp_dir dir;
        std::string path = dir / "p.cfg";
        if (c.content != "-")
            write_file(path, c.content);
        // Room for 15 characters and the NUL: "light-magenta-and-more" comes back as
        // "light-magenta-a" with the result 15, the length copied and not the length of the value.
        char dest[16];
        // No NUL anywhere in the fill, so the reader has to write its own: the empty value passes
        // only if dest[0] was really set.
        memset(dest, '#', sizeof dest);
        int result = GetPrivateProfileString("colours", "info", "cyan", dest, sizeof dest, path.c_str());
        EXPECT_EQ(result, c.result);
        EXPECT_STREQ(dest, c.dest);
    }
}

TEST(ProfileReader, NullArgumentsAndDefaults)
{
    temp_dir dir;
    std::string path = dir / "p.cfg";
    write_file(path, "[colours]\nwarning=red\n");
    // The initial text must survive the two calls with a null section or key, so they come before
    // the calls that write to the buffer.
    char dest[16] = "untouched";
    EXPECT_EQ(GetPrivateProfileString(nullptr, "info", "cyan", dest, sizeof dest, path.c_str()), 0);
    EXPECT_EQ(GetPrivateProfileString("colours", nullptr, "cyan", dest, sizeof dest, path.c_str()), 0);
    EXPECT_STREQ(dest, "untouched");
    // The profile has only "warning", so "info" falls to the default; a null one counts as an
    // empty string, and the buffer is written.
    EXPECT_EQ(GetPrivateProfileString("colours", "info", nullptr, dest, sizeof dest, path.c_str()), 0);
    EXPECT_STREQ(dest, "");
    // Defaults are cut like values: a size of 8 leaves 7 characters, "a-defau", and the result is
    // 7.
    EXPECT_EQ(GetPrivateProfileString("colours", "info", "a-default-far-too-long", dest, 8,
                                      path.c_str()), 7);
    EXPECT_STREQ(dest, "a-defau");
    // The key is there with the value "red", but one byte holds the NUL alone, so the result is 0.
    EXPECT_EQ(GetPrivateProfileString("colours", "warning", "x", dest, 1, path.c_str()), 0);
    EXPECT_STREQ(dest, "");
}

// A result of 0 has more than one meaning: here it comes with the default, while an empty value
// gives 0 with an empty string. A caller that must tell them apart has to look at the text too.
TEST(ProfileReader, UnreadableFileGivesTheDefaultAndZero)
{
    temp_dir dir;
    char dest[16];
    // A folder opens but cannot be read.
    EXPECT_EQ(GetPrivateProfileString("colours", "info", "cyan", dest, sizeof dest, dir.path.c_str()), 0);
    EXPECT_STREQ(dest, "cyan");
}

// The wanted key stands at the very start of each file, so a reader that stopped early or cut the
// file at the limit would still find "red". The refusal must cover the whole file and show in
// errno.
TEST(ProfileReader, FileLargerThanTheLimitIsRefused)
{
    temp_dir dir;
    std::string profile = "[colours]\ninfo=red\n";
    const struct {
        const char *name;
        size_t size;  // the profile, then comment lines up to this size
        bool sparse;  // a hole of that size after the profile
        int result;
    } cases[] = {
        {"at the limit", profile_size_limit, false, 3},
        {"one byte over", profile_size_limit + 1, false, 0},
        {"sparse 2 GiB", (size_t)2 << 30, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir / "p.cfg";
        std::string content = profile;
        if (!c.sparse) {
            // Each piece is at most 99 semicolons and a line end. The last is shortened to fit:
            // with 50 bytes to go it is 49 semicolons and the line end, with 1 to go the line end
            // alone. The loop condition keeps at least 1 byte to go, so the subtraction cannot
            // wrap.
            while (content.size() < c.size)
                content += std::string(std::min<size_t>(99, c.size - content.size() - 1), ';') + "\n";
            // The two cases at the limit differ by a single byte, so the padding has to hit the
            // size exactly.
            ASSERT_EQ(content.size(), c.size);
        }
        write_file(path, content);
        if (c.sparse) {
            // truncate grows the file to 2147483648 bytes, one more than a signed 32-bit int can
            // hold, without the test writing them.
            ASSERT_EQ(truncate(path.c_str(), (off_t)c.size), 0);
        }
        char dest[16];
        // Successful calls need not reset errno, so it is cleared to make sure that EFBIG comes
        // from this read.
        errno = 0;
        EXPECT_EQ(GetPrivateProfileString("colours", "info", "cyan", dest, sizeof dest, path.c_str()),
                  c.result);
        EXPECT_STREQ(dest, c.result ? "red" : "cyan");
        if (!c.result) {
            EXPECT_EQ(errno, EFBIG);
        }
    }
    // A /proc file tells no size and would give hundreds of GiB.
    char dest[16];
    errno = 0;
    // With no size to go by beforehand, a check of the reported size alone would let this file
    // through; the limit has to hold for the bytes read as well.
    EXPECT_EQ(GetPrivateProfileString("colours", "info", "cyan", dest, sizeof dest, "/proc/self/pagemap"), 0);
    EXPECT_STREQ(dest, "cyan");
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(profile_section_keys("colours", "/proc/self/pagemap",
                                   [](const char *, const char *, void *) { return 0; }, nullptr),
              -1);
}

// Every key line of a section, in file order, as "key=value".
std::vector<std::string> section(const std::string &content, const char *appname = "kinds",
                                 size_t stop_after = 0, int *result = nullptr)
{
    // Collects through the callback what profile_section_keys finds. "-" again leaves the file
    // missing, and the return value of the call goes to result if the caller gave one.
    temp_dir dir;
    std::string path = dir / "p.cfg";
    if (content != "-")
        write_file(path, content);
    // The callback captures nothing, so the list and the stopping point reach it through the
    // context pointer.
    struct listing {
        std::vector<std::string> lines;
        // 0 never stops: the size is compared after a line is added, when it is at least 1.
        size_t stop_after;
    } seen = {{}, stop_after};
    int r = profile_section_keys(appname, path.c_str(),
                                 [](const char *key, const char *value, void *context) {
                                     listing *l = (listing *)context;
                                     l->lines.push_back(std::string(key) + "=" + value);
                                     // A nonzero return ends the listing, and the line that caused
                                     // it still counts: with stop_after 2, a=1 and b=2 are listed,
                                     // c=3 is not, and the call returns 2.
                                     return l->lines.size() == l->stop_after ? 1 : 0;
                                 },
                                 &seen);
    if (result)
        *result = r;
    return seen.lines;
}

// Unlike the lookup of one value, the listing does not settle for the first match and has no
// default: a key given twice comes twice, and a line of over 5000 characters comes whole instead
// of being cut at 255.
TEST(ProfileReader, KeysOfASectionInFileOrder)
{
    using lines = std::vector<std::string>;
    const struct {
        const char *name;
        std::string content;
        lines expected;
    } cases[] = {
        {"no section", "[colours]\ninfo=red\n", {}},
        {"every key line, the same key twice too",
         "[kinds]\nerror = ^a\n  warning=b  \nerror=c\n", {"error=^a", "warning=b", "error=c"}},
        {"every block of the section, none of the others",
         "[kinds]\nerror=a\n[colours]\ninfo=red\n[kinds]\nnote=b\n", {"error=a", "note=b"}},
        {"comments, blank lines and lines without = skipped",
         "[kinds]\n; error=a\n\n# note=b\nplain\ninfo = c ; d\n", {"info=c ; d"}},
        {"empty key and empty value", "[kinds]\n=a\nerror=\n", {"=a", "error="}},
        {"byte-order mark and dos line ends", "\xEF\xBB\xBF[kinds]\r\nerror=a\r\n", {"error=a"}},
        {"a line longer than any buffer, whole",
         "[kinds]\nerror=" + std::string(5000, 'x') + "\n", {"error=" + std::string(5000, 'x')}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int result;
        EXPECT_EQ(section(c.content, "kinds", 0, &result), c.expected);
        EXPECT_EQ(result, (int)c.expected.size());
    }
    int result;
    EXPECT_EQ(section("[kinds]\na=1\nb=2\nc=3\n", "kinds", 2, &result), (lines{"a=1", "b=2"}));
    EXPECT_EQ(result, 2);
    // A missing file gives -1, a file without the section 0; the list is empty both times, so only
    // the result tells them apart.
    EXPECT_EQ(section("-", "kinds", 0, &result), lines{});
    EXPECT_EQ(result, -1);
}

TEST(ProfileReader, KeysOfEverySectionInOneReading)
{
    temp_dir dir;
    std::string path = dir / "p.cfg";
    write_file(path, "info=before any section\n[colours]\ninfo=red\n[kinds]\nerror = ^a\n"
                     "[ colours ]\nx=y\n[colours]\nnote=b\n");
    std::vector<std::string> seen;
    int r = profile_keys(path.c_str(),
                         [](const char *section, const char *key, const char *value, void *context) {
                             ((std::vector<std::string> *)context)
                                 ->push_back(std::string(section) + ":" + key + "=" + value);
                             return 0;
                         },
                         &seen);
    // The line before the first header belongs to no section and is left out. " colours " keeps
    // its blanks and stays a section apart from "colours", whose two blocks are reported where
    // they stand.
    EXPECT_EQ(r, 4);
    EXPECT_EQ(seen, (std::vector<std::string>{"colours:info=red", "kinds:error=^a", " colours :x=y",
                                              "colours:note=b"}));
    EXPECT_EQ(profile_keys((dir / "none").c_str(),
                           [](const char *, const char *, const char *, void *) { return 0; }, nullptr),
              -1);
}

}  // namespace
