// The folder a message came from, through the lines make and ninja write
// about folders, and the paths taken from it.
#include <gtest/gtest.h>

#include <limits.h>
#include <string>
#include <vector>

#include "folder.h"

namespace {

struct step {
    const char *line;
    const char *folder;   // the folder after the line
};

struct scenario {
    const char *name;
    std::vector<step> steps;
};

// Every run starts in /work.
const scenario scenarios[] = {
    {"make 4 in and out, with levels",
     {{"make -C sub", "/work"},
      {"make[1]: Entering directory '/work/sub'", "/work/sub"},
      {"../notes.c:14:12: error: 'count' undeclared", "/work/sub"},
      {"make[2]: Entering directory '/work/sub/deeper'", "/work/sub/deeper"},
      {"make[2]: Leaving directory '/work/sub/deeper'", "/work/sub"},
      {"make[1]: Leaving directory '/work/sub'", "/work"}}},
    {"make 3's quotes and make -C without a level",
     {{"make: Entering directory `/src/a'", "/src/a"},
      {"make.exe[1]: Entering directory `/src/a/b'", "/src/a/b"},
      {"make.exe[1]: Leaving directory `/src/a/b'", "/src/a"},
      {"make: Leaving directory `/src/a'", "/work"}}},
    {"a translation's curly quotes",
     {{"make[1]: Entering directory \xe2\x80\x98/src/x\xe2\x80\x99", "/src/x"}}},
    {"parallel makes leave in another order than they entered",
     {{"make[1]: Entering directory '/work/a'", "/work/a"},
      {"make[1]: Entering directory '/work/b'", "/work/b"},
      {"make[1]: Leaving directory '/work/a'", "/work/b"},
      {"make[1]: Leaving directory '/work/b'", "/work"}}},
    {"a Leaving line for a folder never entered changes nothing",
     {{"make[1]: Entering directory '/work/a'", "/work/a"},
      {"make[1]: Leaving directory '/elsewhere'", "/work/a"},
      {"make[1]: Leaving directory '/work/a'", "/work"},
      {"make: Leaving directory '/work'", "/work"}}},
    {"ninja's folder is relative to where it started, and the next ninja's too",
     {{"ninja: Entering directory `build'", "/work/build"},
      {"[1/3] Building C object CMakeFiles/faulty.dir/chain.c.o", "/work/build"},
      {"ninja: Entering directory `build'", "/work/build"},
      {"ninja: Entering directory '../other/./out'", "/other/out"},
      {"ninja: Leaving directory '/other/out'", "/other/out"}}},
    {"ninja under make goes when make leaves",
     {{"make[1]: Entering directory '/work/sub'", "/work/sub"},
      {"ninja: Entering directory `build'", "/work/sub/build"},
      {"make[2]: Entering directory '/work/sub/build/ext'", "/work/sub/build/ext"},
      {"make[2]: Leaving directory '/work/sub/build/ext'", "/work/sub/build"},
      {"make[1]: Leaving directory '/work/sub'", "/work"}}},
    {"make with a relative folder",
     {{"make: Entering directory 'sub//x/'", "/work/sub/x"},
      {"make: Leaving directory 'sub/x'", "/work"}}},
    {"lines that only look like it",
     {{"make[1]: Entering directory", "/work"},
      {"make[1]: Entering directory ''", "/work"},
      {"make[1]: Entering directory '/a", "/work"},
      {"make[x]: Entering directory '/a'", "/work"},
      {"make[]: Entering directory '/a'", "/work"},
      {"my make: Entering directory '/a'", "/work"},
      {": Entering directory '/a'", "/work"},
      {"make[1]:  Entering directory '/a'", "/work"},
      {"foo.c:3: Entering directory '/a'", "/work"},
      {"  make[1]: Entering directory '/a'", "/work"}}},
};

TEST(Folder, FollowsMakeAndNinja)
{
    for (const scenario &sc : scenarios) {
        SCOPED_TRACE(sc.name);
        folder_stack s;
        folders_open(&s, "/work");
        for (const step &st : sc.steps) {
            SCOPED_TRACE(st.line);
            std::string line = st.line;
            folders_line(&s, line.data(), line.size());
            EXPECT_STREQ(folder_now(&s), st.folder);
        }
        folders_close(&s);
    }
}

TEST(Folder, NestingPastTheBoundForgetsTheOutermost)
{
    folder_stack s;
    folders_open(&s, "/work");
    size_t entered = folder_depth_max + 20;
    for (size_t i = 0; i < entered; i++) {
        std::string line = "make[1]: Entering directory '/d" + std::to_string(i) + "'";
        folders_line(&s, line.data(), line.size());
    }
    EXPECT_EQ(s.depth, folder_depth_max);
    for (size_t i = entered; i-- > 0;) {
        std::string line = "make[1]: Leaving directory '/d" + std::to_string(i) + "'";
        folders_line(&s, line.data(), line.size());
        // The innermost ones come back out in order; the forgotten ones
        // leave the run's own folder in place.
        std::string expected = i > entered - folder_depth_max ? "/d" + std::to_string(i - 1) : "/work";
        ASSERT_EQ(folder_now(&s), expected) << "after leaving /d" << i;
    }
    folders_close(&s);
}

TEST(Folder, ResolvesPaths)
{
    struct {
        const char *folder, *path, *expected;
    } cases[] = {
        {"/work/sub", "../notes.c", "/work/notes.c"},
        {"/work/sub", "./a/./b.c", "/work/sub/a/b.c"},
        {"/work", "/usr/include//stdio.h", "/usr/include/stdio.h"},
        {"/work", "../../../x.c", "/x.c"},
        {"/", "a.c", "/a.c"},
        {"/work", "a/..", "/work"},
        {"/work", "", "/work"},
        {"/work", "My Files/a b.c", "/work/My Files/a b.c"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        char out[PATH_MAX];
        ASSERT_TRUE(resolve_path(c.folder, c.path, strlen(c.path), out));
        EXPECT_STREQ(out, c.expected);
    }
    // A path that cannot be one is refused, not cut.
    std::string folder = "/" + std::string(PATH_MAX - 10, 'f');
    char out[PATH_MAX];
    EXPECT_TRUE(resolve_path(folder.c_str(), "a.c", 3, out));
    EXPECT_FALSE(resolve_path(folder.c_str(), "abcdefghij.c", 12, out));
    std::string path = "/" + std::string(PATH_MAX, 'p');
    EXPECT_FALSE(resolve_path("/", path.data(), path.size(), out));
}

}  // namespace
