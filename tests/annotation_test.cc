// Workflow commands for GitHub Actions from the lines of real builds.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string>
#include <vector>

#include "annotation.h"
#include "folder.h"
#include "summary.h"

namespace {

// One line, of the kind given, read as the replay reads it.
void feed(annotations_t *a, const char *line, size_t length, line_kind kind, const char *folder)
{
    // The kind comes from the test's table, so a case tests what is done with a line and not how
    // its kind is found. read_line_as is given no length, so the line must end in a NUL, as
    // std::string::data and snprintf both leave it.
    line_reading reading = read_line_as(line, kind);
    annotations_line(a, line, length, &reading, folder, 0);
}

struct fed_line {
    std::string text;
    line_kind kind;
};

// Feeds the lines through the folder tracking, as the replay does, from a
// run started in working_folder.
std::string annotations_of(const std::vector<fed_line> &lines, const char *workspace = "/ws",
                           const char *working_folder = "/ws/build")
{
    folder_stack folders;
    // Relative names start from this folder until make enters another: with the defaults a.c is
    // /ws/build/a.c, and build/a.c once the workspace /ws is taken off.
    folders_open(&folders, working_folder);
    annotations_t a;
    annotations_open(&a, workspace, nullptr);
    for (const fed_line &l : lines) {
        // The folder is updated before the line is fed and asked for again at each line, so a
        // message is resolved in the folder make was in when it was printed. After "Entering
        // directory '/ws/build/sub'", ../notes.c is /ws/build/notes.c.
        folders_line(&folders, l.text.data(), l.text.size());
        feed(&a, l.text.data(), l.text.size(), l.kind, folder_now(&folders));
    }
    size_t length;
    // Asked for only after the last line, since an error there still goes before a warning on the
    // first. The text is the caller's to free and is copied first; a null becomes the empty string
    // that cases without commands expect.
    char *text = annotations_write(&a, &length);
    std::string result = text ? std::string(text, length) : "";
    free(text);
    annotations_close(&a);
    folders_close(&folders);
    return result;
}

// Every case is a run with new folder and annotation state, compared as one exact string, so an
// extra command, a lost one or a wrong order fails it. Within a kind the order of the lines is
// kept, as main.rs, a.c and lib.rs show.
TEST(Annotations, FromTheLinesOfManyTools)
{
    struct {
        const char *name;
        // Order matters within a case, because some messages take two lines: rustc's pointer gives
        // a place to the message before it, and a panic's place takes its words from the line
        // after it. late.rs follows only a summary, so it gets no command.
        std::vector<fed_line> lines;
        // Taken off a path only where it ends at a folder: /ws/bu begins /ws/build/a.c but is no
        // folder above it, so that path stays absolute, while /ws/ counts as /ws. With null, paths
        // stay absolute too.
        const char *workspace;
        std::string commands;
    } cases[] = {
        {"gcc under recursive make: errors first, each once, paths from the folder",
         {{"make[1]: Entering directory '/ws/build/sub'", LINE_MAKE},
          {"../inner.h:3:9: warning: unused variable 'u' [-Wunused-variable]", LINE_WARNING},
          {"../notes.c:14:12: error: 'count' undeclared (first use in this function)", LINE_ERROR},
          {"../notes.c:14:12: note: each undeclared identifier is reported only once", LINE_NOTE},
          {"../inner.h:3:9: warning: unused variable 'u' [-Wunused-variable]", LINE_WARNING},
          {"make[1]: Leaving directory '/ws/build/sub'", LINE_MAKE},
          // The same file and message by another path: once.
          {"inner.h:3:9: warning: unused variable 'u' [-Wunused-variable]", LINE_WARNING},
          {"/usr/include/stdio.h:12: warning: outside", LINE_WARNING}},
         "/ws",
         "::error file=build/notes.c,line=14,col=12::'count' undeclared (first use in this function)\n"
         "::warning file=build/inner.h,line=3,col=9::unused variable 'u' [-Wunused-variable]\n"
         "::warning file=/usr/include/stdio.h,line=12::outside\n"},
        {"the same line from two folders: two files",
         {{"make[1]: Entering directory '/ws/a'", LINE_MAKE},
          {"util.c:2:1: warning: x", LINE_WARNING},
          {"make[1]: Leaving directory '/ws/a'", LINE_MAKE},
          {"make[1]: Entering directory '/ws/b'", LINE_MAKE},
          {"util.c:2:1: warning: x", LINE_WARNING}},
         "/ws",
         "::warning file=a/util.c,line=2,col=1::x\n::warning file=b/util.c,line=2,col=1::x\n"},
        {"clang-cl and MSVC",
         {{"notes.c(12,10): warning: incompatible pointer types passing 'int[4]'", LINE_WARNING},
          {"foo.cpp(3) : fatal error C1083: Cannot open include file: 'x.h'", LINE_ERROR}},
         "/ws",
         "::error file=build/foo.cpp,line=3::Cannot open include file: 'x.h'\n"
         "::warning file=build/notes.c,line=12,col=10::incompatible pointer types passing 'int[4]'\n"},
        {"rustc's pointer on the next line; no pointer, no command",
         {{"warning: unused variable: `y`", LINE_WARNING},
          {" --> unused.rs:3:9", LINE_NOTE},
          {"error[E0425]: cannot find value `z` in this scope", LINE_ERROR},
          {"   --> src/faulty.rs:4:23", LINE_NOTE},
          {"warning: 1 warning emitted", LINE_WARNING},
          {"", LINE_PLAIN},
          {" --> late.rs:1:1", LINE_NOTE},
          {"error: aborting due to 1 previous error", LINE_ERROR}},
         "/ws",
         "::error file=build/src/faulty.rs,line=4,col=23::cannot find value `z` in this scope\n"
         "::warning file=build/unused.rs,line=3,col=9::unused variable: `y`\n"},
        {"what comes before a file, and make's own lines; a summary takes no pointer",
         {{"[04:21:41] foo.c:3:5: error: x", LINE_ERROR},
          {"12:03:44.120 bar.c:7: warning: unused", LINE_WARNING},
          {"vet: ./main.go:10:14: undeclared name: y", LINE_ERROR},
          {"make: *** [Makefile:3: run1] Segmentation fault", LINE_ERROR},
          {"error: aborting due to 1 previous error", LINE_ERROR},
          {" --> late.rs:1:1", LINE_NOTE}},
         "/ws",
         "::error file=build/foo.c,line=3,col=5::x\n"
         "::error file=build/main.go,line=10,col=14::undeclared name: y\n"
         "::warning file=build/bar.c,line=7::unused\n"},
        {"a panic's words on the line under its place",
         {{"thread 'main' (17649) panicked at src/main.rs:7:14:", LINE_ERROR},
          {"called `Option::unwrap()` on a `None` value", LINE_PLAIN},
          {"note: run with `RUST_BACKTRACE=1` environment variable to display a backtrace", LINE_NOTE}},
         "/ws", "::error file=build/src/main.rs,line=7,col=14::called `Option::unwrap()` on a `None` value\n"},
        {"a place with no words under it: the words before it; the next message still taken",
         {{"thread 'main' (17649) panicked at src/main.rs:7:14:", LINE_ERROR},
          {"a.c:1: error: x", LINE_ERROR},
          {"thread 'worker' panicked at src/lib.rs:2:5:", LINE_ERROR}},
         "/ws",
         "::error file=build/src/main.rs,line=7,col=14::thread 'main' (17649) panicked\n"
         "::error file=build/a.c,line=1::x\n"
         "::error file=build/src/lib.rs,line=2,col=5::thread 'worker' panicked\n"},
        {"the compiler's own colours, gone from the command",
         {{"\033[01m\033[Kfaulty.c:6:23:\033[m\033[K \033[01;31m\033[Kerror: \033[m\033[Kexpected "
           "'\033[01m\033[K;\033[m\033[K'",
           LINE_COLOURED}},
         "/ws", "::error file=build/faulty.c,line=6,col=23::expected ';'\n"},
        {"escapes of the runner's: in the file ':' and ',' too",
         {{"we,ird:na%me.c:3:1: error: 100% wrong, a:b\rc", LINE_ERROR}},
         "/ws", "::error file=build/we%2Cird%3Ana%25me.c,line=3,col=1::100%25 wrong, a:b%0Dc\n"},
        {"no workspace: absolute paths; a workspace elsewhere: the same",
         {{"a.c:1: error: x", LINE_ERROR}}, nullptr, "::error file=/ws/build/a.c,line=1::x\n"},
        {"a workspace that is only the path's beginning",
         {{"a.c:1: error: x", LINE_ERROR}}, "/ws/bu", "::error file=/ws/build/a.c,line=1::x\n"},
        {"a workspace written with a slash at its end",
         {{"a.c:1: error: x", LINE_ERROR}}, "/ws/", "::error file=build/a.c,line=1::x\n"},
        {"lines with no location, and notes, give none",
         {{"collect2: error: ld returned 1 exit status", LINE_ERROR},
          {"a.c:4: note: declared here", LINE_NOTE},
          {"a.c:4: x", LINE_PLAIN}},
         "/ws", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(annotations_of(c.lines, c.workspace), c.commands);
    }
}

// Whatever bytes a message holds, each command stays one line of its own,
// and the next program's output starts on a line of its own after the last.
TEST(Annotations, HostileMessagesStayOneLineEach)
{
    using namespace std::string_literals;
    // The words with a NUL need the s suffix, since a plain literal would be cut there. A percent
    // sign is escaped whatever follows it: a written %0A becomes %250A, and only a real line feed
    // becomes %0A.
    struct {
        const char *name;
        std::string words;     // of the first message
        std::string data;      // as its command carries them
    } cases[] = {
        {"a NUL, dropped as the terminal shows it", "first\0hidden"s, "firsthidden"},
        {"only a NUL", "\0"s, ""},
        {"CR", "a\rb", "a%0Db"},
        {"LF", "a\nb", "a%0Ab"},
        {"a CR LF", "a\r\nb", "a%0D%0Ab"},
        {"percent, as written and already escaped", "100% %0A", "100%25 %250A"},
        {"colon and comma stay in the data", "a:b,c::d", "a:b,c::d"},
        {"an escape, dropped with the colours", "a\033b", "a"},
        {"an ESC at the end", "a\033", "a"},
        {"invalid UTF-8 passes", "\xff\xfe\xc3(", "\xff\xfe\xc3("},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A second message follows so that a first one that lost its line end, or broke into two
        // lines, would show: the next command must begin right after the first one's line.
        std::string commands = annotations_of({{"a.c:1:1: error: " + c.words, LINE_ERROR},
                                               {"b.c:2:1: error: next", LINE_ERROR}});
        EXPECT_EQ(commands, "::error file=build/a.c,line=1,col=1::" + c.data + "\n" +
                                "::error file=build/b.c,line=2,col=1::next\n");
        // The last one too ends its line.
        commands = annotations_of({{"a.c:1:1: error: " + c.words, LINE_ERROR}});
        EXPECT_EQ(commands, "::error file=build/a.c,line=1,col=1::" + c.data + "\n");
    }
}

#ifdef _WIN32
// A Windows runner's workspace, D:\a\repo\repo, names the files of a build
// in it relative to it whatever their slashes and case; a file elsewhere
// keeps its drive.
TEST(Annotations, WindowsPathsInTheWorkspace)
{
    // The 1> that MSBuild puts before a line is no part of the path. From D:/a/repo/repo/build,
    // ..\src\foo.cpp leads to src/foo.cpp in the workspace. The second path differs from the
    // workspace in case and still loses it; the third is on another drive, and the colon of its C:
    // is escaped as %3A.
    std::vector<fed_line> lines = {
        {"1>..\\src\\foo.cpp(12,5): error C2065: 'x': undeclared identifier [D:\\a\\repo\\repo\\build\\foo.vcxproj]",
         LINE_ERROR},
        {"d:\\A\\repo\\repo\\inc\\x.h(7): warning C4005: 'M': macro redefinition", LINE_WARNING},
        {"C:\\Program Files\\k.h(40,1) : warning C4101 : 'y': unreferenced local variable", LINE_WARNING},
    };
    EXPECT_EQ(annotations_of(lines, "D:\\a\\repo\\repo", "D:/a/repo/repo/build"),
              "::error file=src/foo.cpp,line=12,col=5::'x': undeclared identifier "
              "[D:\\a\\repo\\repo\\build\\foo.vcxproj]\n"
              "::warning file=inc/x.h,line=7::'M': macro redefinition\n"
              "::warning file=C%3A/Program Files/k.h,line=40,col=1::'y': unreferenced local variable\n");
}
#endif

// Errors and warnings have a limit each: 25 errors and 13 warnings give 10 commands of each, then
// one line for the 15 and the 3 left out. Exactly 10 leave nothing out, and a kind with none left
// out is not named.
TEST(Annotations, TenOfEachThenHowManyWereLeftOut)
{
    struct {
        int errors, warnings;
        const char *left_out;   // "" for none
    } cases[] = {
        {10, 10, ""},
        {11, 0, "huecap: 1 more error not annotated: the runner shows 10 of each\n"},
        {0, 12, "huecap: 2 more warnings not annotated: the runner shows 10 of each\n"},
        {25, 13,
         "huecap: 15 more errors and 3 more warnings not annotated: the runner shows 10 of each\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.errors) + " errors, " + std::to_string(c.warnings) + " warnings");
        std::vector<fed_line> lines;
        std::string expected;
        // Warnings first, and every line twice: neither changes the order or the count.
        for (int i = 0; i < c.warnings; i++)
            lines.push_back({"w.c:" + std::to_string(i + 1) + ": warning: w", LINE_WARNING});
        for (int i = 0; i < c.errors; i++)
            lines.push_back({"e.c:" + std::to_string(i + 1) + ": error: e", LINE_ERROR});
        // The size is taken before copies are added: with lines.size() in the condition the loop
        // would chase its own additions and never end. For 25 errors and 13 warnings 38 lines
        // become 76, and the repeats must not turn 15 errors left out into 40.
        size_t n = lines.size();
        for (size_t i = 0; i < n; i++)
            lines.push_back(lines[i]);
        for (int i = 0; i < c.errors && i < 10; i++)
            expected += "::error file=build/e.c,line=" + std::to_string(i + 1) + "::e\n";
        for (int i = 0; i < c.warnings && i < 10; i++)
            expected += "::warning file=build/w.c,line=" + std::to_string(i + 1) + "::w\n";
        expected += c.left_out;
        EXPECT_EQ(annotations_of(lines), expected);
    }
}

TEST(Annotations, LongMessagesAreCutBetweenCharacters)
{
    // The two bytes of the last character before the tail lie across the limit. A cut exactly
    // there would leave half of it, so the whole character goes and the message ends one byte
    // short of the limit.
    std::string words = std::string(annotation_message_max - 1, 'x') + "\xc3\xa9 tail";
    std::string commands = annotations_of({{"a.c:1: error: " + words, LINE_ERROR}});
    EXPECT_EQ(commands, "::error file=build/a.c,line=1::" +
                            words.substr(0, annotation_message_max - 1) + "\n");
}

// A million distinct errors: what is kept stays within the bound, and the
// rest is counted as left out.
TEST(Annotations, StayWithinTheirBound)
{
    annotations_t a;
    annotations_open(&a, "/ws", nullptr);
    char line[64];
    size_t largest = 0;
    const unsigned long distinct = 1000000;
    for (unsigned long i = 0; i < distinct; i++) {
        // i + 1 gives every error a line number of its own, so none is a repeat, though the 97
        // file names and the words come again.
        int n = snprintf(line, sizeof line, "src/f%lu.c:%lu:5: error: 'x' undeclared", i % 97, i + 1);
        feed(&a, line, (size_t)n, LINE_ERROR, "/ws");
        if (i % 4096 == 0 && annotations_bytes(&a) > largest)
            largest = annotations_bytes(&a);
    }
    // Besides the fingerprints, at most annotations_shown_max messages of each of the two kinds
    // may be kept. Each is reckoned with the longest path and three bytes for every byte of its
    // message, as an escape such as %0A takes three for one.
    size_t bound = annotation_fingerprint_bytes +
                   2 * annotations_shown_max * (PATH_MAX + 3 * annotation_message_max);
    EXPECT_LE(largest, bound);
    EXPECT_LE(annotations_bytes(&a), bound);
    EXPECT_EQ(a.left_out[0], distinct - annotations_shown_max);
    annotations_close(&a);
}

// The job summary's section for the lines, fed as the replay feeds them.
std::string summary_of(const std::vector<fed_line> &lines, const char *repository = "o/r")
{
    folder_stack folders;
    folders_open(&folders, "/ws/build");
    annotations_t a;
    annotations_open(&a, "/ws", nullptr);
    summary_t summary;
    // Server, repository and commit go into each link, followed by the path in the workspace and
    // the line number. A file outside the workspace, such as /usr/include/x.h, gets its place as
    // plain text.
    summary_open(&summary, "https://github.com", repository, "0123abc");
    // The messages reach the summary only through this pointer, so it must be set before the first
    // line is fed.
    a.summary = &summary;
    for (const fed_line &l : lines) {
        folders_line(&folders, l.text.data(), l.text.size());
        feed(&a, l.text.data(), l.text.size(), l.kind, folder_now(&folders));
    }
    size_t length;
    char *text = summary_text(&summary, &length);
    std::string result = text ? std::string(text, length) : "";
    free(text);
    summary_close(&summary);
    annotations_close(&a);
    folders_close(&folders);
    return result;
}

// Stands between the heading and the first row. Markdown needs the empty line and the row of
// dashes to see a table.
const std::string table_head = "\n\n| | Place | Message |\n|---|---|---|\n";

TEST(Summary, EveryMessageOnceErrorsFirstAsText)
{
    // Markdown, HTML, GitHub's own marks, control bytes (the escape goes
    // with the byte after it, as every line is read without escapes),
    // bytes of no UTF-8 character, a surrogate, a code past U+10FFFF.
    const char hostile[] = "my file|[x](y).c:1: error: a|b <b>&amp; `c` *d* _e_ @f #1 :g: $h$ \\ "
                           "\x01\x1b\x7f \xff\xc3 \xe2\x80\x98ok\xe2\x80\x99 \xed\xa0\x80 "
                           "\xf4\x90\x80\x80 \t\r\0end";
    // The hostile line is given with sizeof less one, so the NUL inside it is fed and only the
    // closing one left off. Each byte that belongs to no character becomes one U+FFFD: three for
    // the surrogate, four for the code past the last. The CR and the NUL become one each, the tab
    // a space.
    struct {
        const char *name;
        std::vector<fed_line> lines;
        const char *repository;
        // A path is escaped in two ways, with backslashes in the link's text and percent codes in
        // its address: "my file|" is "my file\|" in the one and "my%20file%7C" in the other.
        std::string section;
    } cases[] = {
        {"errors first, each once, linked to the commit",
         {{"w.c:3: warning: w", LINE_WARNING},
          {"e.c:1:2: error: e", LINE_ERROR},
          {"e.c:1:2: error: e", LINE_ERROR},
          {"/usr/include/x.h:4:1: warning: outside", LINE_WARNING}},
         "o/r",
         "### huecap: 1 error, 2 warnings" + table_head +
             "| error | [build/e.c\\:1\\:2](https://github.com/o/r/blob/0123abc/build/e.c#L1) | e |\n"
             "| warning | [build/w.c\\:3](https://github.com/o/r/blob/0123abc/build/w.c#L3) | w |\n"
             "| warning | /usr/include/x.h\\:4\\:1 | outside |\n\n"},
        {"a repository that is no plain name: no links",
         {{"e.c:1:2: error: e", LINE_ERROR}}, "o/r)(javascript:x",
         "### huecap: 1 error" + table_head + "| error | build/e.c\\:1\\:2 | e |\n\n"},
        {"whatever a message and a path hold is text",
         {{std::string(hostile, sizeof hostile - 1), LINE_ERROR}},
         "o/r",
         "### huecap: 1 error" + table_head +
             "| error | [build/my file\\|\\[x\\]\\(y\\).c\\:1](https://github.com/o/r/blob/0123abc/"
             "build/my%20file%7C%5Bx%5D%28y%29.c#L1) | a\\|b &lt;b&gt;&amp;amp; \\`c\\` \\*d\\* \\_e\\_ "
             "\\@f \\#1 \\:g\\: \\$h\\$ \\\\ \xef\xbf\xbd "
             "\xef\xbf\xbd\xef\xbf\xbd \xe2\x80\x98ok\xe2\x80\x99 \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd "
             "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd  \xef\xbf\xbd\xef\xbf\xbd"
             "end |\n\n"},
        {"nothing to say, no section", {{"a.c:1: note: n", LINE_NOTE}}, "o/r", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(summary_of(c.lines, c.repository), c.section);
    }
}

// A million distinct errors after many warnings: the rows stay within
// their bound, warnings make room for errors, and the rest is counted.
TEST(Summary, StaysWithinItsBound)
{
    summary_t s;
    summary_open(&s, nullptr, nullptr, nullptr);
    const unsigned long warnings = 20000, errors = 1000000;
    // The second argument is 1 for an error and 0 for a warning, while used and left_out have
    // errors at index 0 and warnings at 1.
    for (unsigned long i = 0; i < warnings; i++)
        summary_add(&s, 0, "w.c", 3, 1, i + 1, 1, "a warning", 9);
    char words[64];
    for (unsigned long i = 0; i < errors; i++) {
        int n = snprintf(words, sizeof words, "'x%lu' undeclared", i);
        summary_add(&s, 1, "e.c", 3, 1, i + 1, 5, words, (size_t)n);
        // Checked after every add, since room is made while adding; ASSERT stops at the first
        // breach instead of reporting up to a million.
        ASSERT_LE(summary_bytes(&s), summary_rows_max);
    }
    // No warning has a row any more, and all 20000 count as left out, whether they lost a row or
    // never got one.
    EXPECT_EQ(s.used[1], 0u);
    EXPECT_EQ(s.left_out[1], warnings);
    size_t length;
    char *text = summary_text(&s, &length);
    std::string section(text, length);
    free(text);
    EXPECT_LE(length, summary_max);
    EXPECT_EQ(section.find("### huecap: 1000000 errors, 20000 warnings\n"), 0u);
    // The number is taken from the summary itself, as the test does not fix how many rows fit. The
    // checks below ask only that some errors are listed and some are not.
    std::string tail = std::to_string(s.left_out[0]) + " more errors and 20000 more warnings not listed";
    EXPECT_NE(section.find("\n" + tail), std::string::npos) << section.substr(section.size() - 200);
    EXPECT_GT(s.left_out[0], 0u);
    EXPECT_LT(s.left_out[0], errors);
    summary_close(&s);
}

}  // namespace
