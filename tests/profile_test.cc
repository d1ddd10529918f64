#include <gtest/gtest.h>

#include <string>

#include "ini.h"
#include "support.h"

namespace {

struct profile_case {
    const char *name;
    std::string content;  // "-": no such file
    const char *dest;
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
};

TEST(ProfileReader, TableOfFiles)
{
    for (const profile_case &c : profile_cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        std::string path = dir / "p.cfg";
        if (c.content != "-")
            write_file(path, c.content);
        char dest[16];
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
    char dest[16] = "untouched";
    EXPECT_EQ(GetPrivateProfileString(nullptr, "info", "cyan", dest, sizeof dest, path.c_str()), 0);
    EXPECT_EQ(GetPrivateProfileString("colours", nullptr, "cyan", dest, sizeof dest, path.c_str()), 0);
    EXPECT_STREQ(dest, "untouched");
    EXPECT_EQ(GetPrivateProfileString("colours", "info", nullptr, dest, sizeof dest, path.c_str()), 0);
    EXPECT_STREQ(dest, "");
    EXPECT_EQ(GetPrivateProfileString("colours", "info", "a-default-far-too-long", dest, 8,
                                      path.c_str()), 7);
    EXPECT_STREQ(dest, "a-defau");
    EXPECT_EQ(GetPrivateProfileString("colours", "warning", "x", dest, 1, path.c_str()), 0);
    EXPECT_STREQ(dest, "");
}

TEST(ProfileReader, UnreadableFileGivesTheDefaultAndZero)
{
    temp_dir dir;
    char dest[16];
    // A folder opens but cannot be read.
    EXPECT_EQ(GetPrivateProfileString("colours", "info", "cyan", dest, sizeof dest, dir.path.c_str()), 0);
    EXPECT_STREQ(dest, "cyan");
}

}  // namespace
