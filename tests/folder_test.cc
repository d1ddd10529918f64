// The folder a message came from, through the lines make and ninja write
// about folders, and the paths taken from it.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "folder.h"
#include "mark.h"
#include "platform.h"
#include "support.h"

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

// A parallel build's folders: the top and lib/, each with files of its own,
// and a header both name, "common.h" from the top and "../common.h" from lib/.
struct FoundFiles : testing::Test {
    temp_dir dir;
    std::string top = dir.path, lib = dir / "lib", other = dir / "other";
    folder_stack s;
    void SetUp() override
    {
        mkdir(lib.c_str(), 0755);
        mkdir(other.c_str(), 0755);
        for (const std::string &f : {top + "/f1.c", top + "/common.h", lib + "/l1.c", other + "/o.c"})
            write_file(f, "");
        mkdir((top + "/folder.c").c_str(), 0755);
        folders_open(&s, top.c_str());
    }
    void TearDown() override { folders_close(&s); }
    void line(const std::string &text) { folders_line(&s, text.data(), text.size()); }
    std::string found(const std::string &name)
    {
        const char *folder = folders_find(&s, name.data(), name.size());
        return folder ? folder : "(nowhere)";
    }
};

// A build names a few dozen files over and over: each is looked for in
// the folders once, and while they stay the answer is kept, found or not.
// A file made since is no news until they change.
TEST_F(FoundFiles, EachNameIsLookedForOnceWhileTheFoldersStay)
{
    for (int i = 0; i < 40; i++)
        line("make[1]: Entering directory '" + top + "/d" + std::to_string(i) + "'");
    std::vector<std::string> names;
    for (int i = 0; i < 50; i++)
        names.push_back("src/f" + std::to_string(i) + ".c");
    for (const std::string &name : names)
        EXPECT_EQ(found(name), "(nowhere)") << name;
    mkdir((top + "/src").c_str(), 0755);
    for (const std::string &name : names)
        write_file(top + "/" + name, "");
    size_t kept = 0;
    for (const std::string &name : names)
        kept += found(name) == "(nowhere)";
    EXPECT_EQ(kept, names.size());
    line("make[1]: Leaving directory '" + top + "/d39'");
    EXPECT_EQ(found(names[0]), top);
}

TEST_F(FoundFiles, FromTheFolderWhereTheFileIs)
{
    line("make[1]: Entering directory '" + other + "'");
    line("make[1]: Leaving directory '" + other + "'");
    // make -j: the lines of lib/ and of the top come in any order.
    line("make[1]: Entering directory '" + lib + "'");
    const struct {
        const char *name;
        std::string folder;
    } cases[] = {
        {"l1.c", lib},                  // the current folder
        {"f1.c", top},                  // the stack's outer folder
        {"../common.h", lib},           // from lib/ only
        {"common.h", top},
        {"o.c", other},                 // a folder entered and left
        {"gone.c", "(nowhere)"},
        {"folder.c", "(nowhere)"},      // a folder is no file
        {"", "(nowhere)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Asked twice: the second answer comes from what was found before.
        EXPECT_EQ(found(c.name), c.folder);
        EXPECT_EQ(found(c.name), c.folder);
    }
    std::string absolute = lib + "/l1.c";
    EXPECT_EQ(found(absolute), top);
    EXPECT_EQ(found(lib + "/gone.c"), "(nowhere)");
    // Once lib/ is left, ../common.h is still found from it; a file made
    // since is found once the folders change.
    write_file(top + "/late.c", "");
    EXPECT_EQ(found("late.c"), top);
    write_file(lib + "/late2.c", "");
    EXPECT_EQ(found("late2.c"), lib);
    line("make[1]: Leaving directory '" + lib + "'");
    EXPECT_EQ(found("../common.h"), lib);
    EXPECT_EQ(found("l1.c"), lib);
}

TEST(FolderMarks, TellTheFolderOnlyToTheRunThatOfferedThem)
{
    const std::string token(mark_token_length, 'a'), other(mark_token_length, 'b');
    const char *const folders[] = {"/work/lib", "/My Files/a;b%c", "/x\033]8;;evil\007\n\r\x01\xff"};
    for (const char *folder : folders) {
        SCOPED_TRACE(folder);
        char mark[mark_max];
        size_t n = mark_write(token.c_str(), folder, mark);
        ASSERT_GT(n, 0u);
        // Nothing in it but printable ASCII between its ESC "]" and ESC "\".
        for (size_t i = 2; i + 2 < n; i++)
            EXPECT_TRUE(mark[i] > ' ' && mark[i] < 0x7f) << i;
        std::string line = std::string(mark, n) + "a.c:1:2: error: x";
        char read[PATH_MAX];
        int ours;
        EXPECT_EQ(mark_read(token.c_str(), line.data(), line.size(), read, &ours), n);
        EXPECT_TRUE(ours);
        EXPECT_STREQ(read, folder);
        // Another run's is taken off and not believed.
        EXPECT_EQ(mark_read(other.c_str(), line.data(), line.size(), read, &ours), n);
        EXPECT_FALSE(ours);
        EXPECT_EQ(mark_read("", line.data(), line.size(), read, &ours), n);
        EXPECT_FALSE(ours);
    }
    char mark[mark_max];
    EXPECT_EQ(mark_write(token.c_str(), "relative", mark), 0u);
    // What only looks like a mark stays, and a broken one tells nothing.
    const std::string open = "\033]huecap;" + token + ";";
    const struct {
        std::string line;
        size_t length;
    } others[] = {
        {"a.c:1: error: x", 0},
        {"\033]8;;file:///a.c\033\\a.c:1: error", 0},
        {open + "/work", 0},                                     // no end
        {open + "/a%00b\033\\x", open.size() + 8},               // a NUL
        {open + "/a%zz\033\\x", open.size() + 7},
        {open + "rel\033\\x", open.size() + 5},                  // not absolute
        {open + "/a b\033\\x", open.size() + 6},                 // a blank
    };
    for (const auto &o : others) {
        SCOPED_TRACE(o.line);
        char read[PATH_MAX];
        int ours;
        EXPECT_EQ(mark_read(token.c_str(), o.line.data(), o.line.size(), read, &ours), o.length);
        EXPECT_FALSE(ours);
    }
}

TEST(FolderMarks, AskedOnlyOnThePipeTheyWereOfferedFor)
{
    int fds[2], others[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(pipe(others), 0);
    char offered[mark_token_length + 1], asked[mark_token_length + 1];
    ASSERT_EQ(marks_offer(fds[0], offered), 1);
    ASSERT_NE(getenv("HUECAP_MARKS"), nullptr);
    char pipe[pipe_identity_max], other[pipe_identity_max];
    ASSERT_EQ(pipe_identity(fds[1], pipe), 0);
    ASSERT_EQ(pipe_identity(others[1], other), 0);
    EXPECT_EQ(marks_asked(pipe, asked), 1);
    EXPECT_STREQ(asked, offered);
    // Another pipe, no pipe, or the same variable by hand, gets none.
    EXPECT_EQ(marks_asked(other, asked), 0);
    EXPECT_EQ(marks_asked("", asked), 0);
    setenv("HUECAP_MARKS", "1", 1);
    EXPECT_EQ(marks_asked(pipe, asked), 0);
    // Each offer a token of its own.
    char again[mark_token_length + 1];
    ASSERT_EQ(marks_offer(fds[0], again), 1);
    EXPECT_STRNE(again, offered);
    marks_withdraw();
    EXPECT_EQ(getenv("HUECAP_MARKS"), nullptr);
    for (int fd : {fds[0], fds[1], others[0], others[1]})
        close(fd);
}

}  // namespace
