// The recap: what it counts, when it is wanted, what it writes, and the
// bound on what it keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "distinct.h"
#include "folder.h"
#include "recap.h"
#include "support.h"

namespace {

// One line into the recap, of the kind given, read as the replay reads it.
void feed(recap_t *r, const char *line, size_t length, line_kind kind, const char *folder)
{
    // read_line_as is given no length, so the text must end in a NUL besides having its length
    // passed to recap_line.
    line_reading reading = read_line_as(line, kind);
    recap_line(r, line, length, &reading, folder, 0);
}

// Only points at its text: whoever builds one from a std::string must keep that string alive and
// unchanged until the line is fed.
struct fed_line {
    const char *text;
    line_kind kind;
};

// A line of the finished recap with a copy of its text, so it outlives the recap it was taken
// from.
struct shown {
    std::string text;
    line_kind kind;
    bool operator==(const shown &o) const { return text == o.text && kind == o.kind; }
};

// gtest prints both lists through this when a comparison fails, in the form the tables are written
// in.
std::ostream &operator<<(std::ostream &os, const shown &s)
{
    return os << "{\"" << s.text << "\", " << s.kind << "}";
}

// Takes a recap through its whole life: open for 80 columns, one recap_line for each line,
// recap_write once at the end, then both parts released. All lines come from the one folder /work,
// so equal relative names mean the same file.
std::vector<shown> recap_of(const std::vector<fed_line> &lines)
{
    recap_t r;
    recap_open(&r, 80);
    for (const fed_line &l : lines) {
        std::string text = l.text;
        feed(&r, text.data(), text.size(), l.kind, "/work");
    }
    recap_text t;
    recap_write(&r, &t);
    std::vector<shown> result;
    for (size_t i = 0; i < t.count; i++)
        result.push_back({std::string(t.lines[i].text, t.lines[i].length), t.lines[i].kind});
    // The loop above has copied the text, so nothing in result points into what is freed here.
    recap_text_free(&t);
    recap_close(&r);
    return result;
}

// Two compiles of a parallel make that include the same header.
const std::vector<fed_line> two_compiles = {
    {"make -j2", LINE_PLAIN},
    {"In file included from a.c:1:", LINE_INFO},
    {"inc.h:3:9: warning: unused variable 'u' [-Wunused-variable]", LINE_WARNING},
    {"    3 |     int u;", LINE_PLAIN},
    {"a.c:14:12: error: 'count' undeclared (first use in this function)", LINE_ERROR},
    {"a.c:14:12: note: each undeclared identifier is reported only once", LINE_NOTE},
    {"In file included from b.c:1:", LINE_INFO},
    {"inc.h:3:9: warning: unused variable 'u' [-Wunused-variable]", LINE_WARNING},
    {"b.c:2:1: error: unknown type name 'strin'", LINE_ERROR},
    {"make: *** [Makefile:4: a.o] Error 1", LINE_PLAIN},
    {"make: *** [Makefile:4: b.o] Error 1", LINE_PLAIN},
    {"make: *** [Makefile:4: a.o] Error 1", LINE_PLAIN},
};

// The fingerprints the recap tells lines apart by.
TEST(Fingerprints, TellApartLinesAlikeButForAByteOrACut)
{
    // Chains the pieces into one fingerprint, each call going on from the value of the last, as
    // for a message made up of several parts.
    auto of = [](const std::vector<std::string> &pieces) {
        uint64_t h = fingerprint_start();
        for (const std::string &piece : pieces)
            h = fingerprint_add(h, piece.data(), piece.size());
        return h;
    };
    // The bytes are the same in both, only the cut differs. Without that in the fingerprint, two
    // different splits of one text would count as a repeat. The next line puts the cut at eight
    // bytes, the one after tells an empty piece from none.
    EXPECT_NE(of({"ab", "c"}), of({"a", "bc"}));
    EXPECT_NE(of({"abcdefgh", ""}), of({"abcdefg", "h"}));
    EXPECT_NE(of({""}), of({}));
    // The string is built with its length, since the literal alone would end at the NUL and equal
    // "a".
    EXPECT_NE(of({"a"}), of({std::string("a\0", 2)}));
    // Every byte of lines up to three words and a little, at every place,
    // and every bit of it.
    distinct_set seen;
    // Takes 37 prefixes of the base line, their 5,328 one-bit changes and the 200,000 numbered
    // lines further down, 205,365 fingerprints in all, and has to tell each of them as new.
    distinct_open(&seen, 1 << 24);
    std::string base = "src/lib/thing.cc:12:5: error: no way";
    for (size_t length = 0; length <= base.size(); length++) {
        std::string line = base.substr(0, length);
        // All variants go into one set, so each is checked against every earlier one, of any
        // length, and not just against the line it was made from.
        EXPECT_EQ(distinct_add(&seen, of({line})), SEEN_FIRST) << line;
        for (size_t at = 0; at < length; at++)
            for (int bit = 0; bit < 8; bit++) {
                std::string changed = line;
                // The exclusive or flips exactly one bit, so the changed line never equals the
                // original.
                changed[at] = (char)(changed[at] ^ (1 << bit));
                EXPECT_EQ(distinct_add(&seen, of({changed})), SEEN_FIRST) << length << " " << at << " " << bit;
                    }
    }
    // Shows that the set does recognise a repeat; otherwise a set that calls everything new would
    // pass the loops above. The full line went in on the last round.
    EXPECT_EQ(distinct_add(&seen, of({base})), SEEN_BEFORE);
    // Many lines alike but for their numbers, and the low bits that pick a
    // slot spread over them all.
    std::vector<int> slots(256);
    // The number i stands in every line, so no two are equal, while the file names come round
    // again after 977 lines.
    for (int i = 0; i < 200000; i++) {
        std::string line = "src/f" + std::to_string(i % 977) + ".c:" + std::to_string(i) + ":5: error: x";
        uint64_t h = of({line});
        EXPECT_EQ(distinct_add(&seen, h), SEEN_FIRST) << line;
        // 25,600 lines over 256 slots make 100 a slot on average. Chance alone strays from that by
        // about 10, so the limits of 50 and 150 below leave wide room and still catch low bits
        // that bunch up.
        if (i < 25600)
            slots[h % 256]++;
    }
    for (int count : slots)
        EXPECT_TRUE(count > 50 && count < 150) << count;
    distinct_close(&seen);
}

// The warning in inc.h comes from both compiles and counts once, with one repeat. Errors are
// listed before the warning though it came first, the note and the make lines add nothing to the
// counts, and a.o is named once though make reports it twice.
TEST(Recap, CountsDistinctLinesAndNamesFailedTargets)
{
    EXPECT_EQ(recap_of(two_compiles),
              (std::vector<shown>{
                  {"huecap: 2 errors, 1 warning (1 repeat not counted)", LINE_ERROR},
                  {"a.c:14:12: error: 'count' undeclared (first use in this function)", LINE_ERROR},
                  {"b.c:2:1: error: unknown type name 'strin'", LINE_ERROR},
                  {"inc.h:3:9: warning: unused variable 'u' [-Wunused-variable]", LINE_WARNING},
                  {"huecap: failed targets: a.o, b.o", LINE_PLAIN},
              }));
}

// Compares the whole recap, so a line too many fails as surely as one missing. In the rustc case
// the place under a message is part of what it is: the same E0425 text at 4:23 and at 9:5 makes
// two errors, and the second one at 9:5 is the repeat. In the coloured case the escapes do not
// count, so the plain line after it is a repeat.
TEST(Recap, ReadsTheLinesOfManyTools)
{
    // The make case shows what names a failed target: a "*** " followed by brackets with something
    // in them and a reason after them. The target is what follows the last ": " inside, so
    // [Makefile:9: test] gives "test" and [sub] gives "sub". Ignored errors, empty brackets, a
    // missing blank or a missing reason give none. The line fed as LINE_ERROR does both: it counts
    // as an error and names "install".
    struct {
        const char *name;
        std::vector<fed_line> lines;
        std::vector<shown> recap;
    } cases[] = {
        {"one warning, no repeats, no target",
         {{"foo.c:12: warning: implicit declaration of function bar", LINE_WARNING}},
         {{"huecap: 1 warning", LINE_WARNING},
          {"foo.c:12: warning: implicit declaration of function bar", LINE_WARNING}}},
        {"the compiler's own colours: counted by their text, shown without them",
         {{"\033[01m\033[Kfaulty.c:6:23:\033[m\033[K \033[01;31m\033[Kerror: \033[m\033[Kexpected ';'",
           LINE_COLOURED},
          {"faulty.c:6:23: error: expected ';'", LINE_ERROR},
          {"\033[01m\033[Kfaulty.c:\033[m\033[K In function 'main':", LINE_COLOURED}},
         {{"huecap: 1 error (1 repeat not counted)", LINE_ERROR},
          {"faulty.c:6:23: error: expected ';'", LINE_ERROR}}},
        {"the same text of two kinds is two lines",
         {{"x: y", LINE_ERROR}, {"x: y", LINE_WARNING}},
         {{"huecap: 1 error, 1 warning", LINE_ERROR}, {"x: y", LINE_ERROR}, {"x: y", LINE_WARNING}}},
        {"make 3, levels, signals, and errors make ignored",
         {{"x.c:1: error: y", LINE_ERROR},
          {"make[2]: *** [notes.o] Error 1", LINE_PLAIN},
          {"make[1]: *** [sub] Error 2", LINE_PLAIN},
          {"gmake: *** [Makefile:9: test] Segmentation fault (core dumped)", LINE_PLAIN},
          {"make: *** [Makefile:3: docs] Error 1 (ignored)", LINE_PLAIN},
          {"make: *** No rule to make target 'x', needed by 'y'.  Stop.", LINE_PLAIN},
          {"make: *** Deleting file 'notes.o'", LINE_PLAIN},
          {"make: *** [] Error 1", LINE_PLAIN},
          {"make: ***[a] Error 1", LINE_PLAIN},
          {"make: *** [a]", LINE_PLAIN},
          // As a kind of the user's may colour it.
          {"make: *** [Makefile:5: install] Error 1", LINE_ERROR}},
         {{"huecap: 2 errors", LINE_ERROR},
          {"x.c:1: error: y", LINE_ERROR},
          {"make: *** [Makefile:5: install] Error 1", LINE_ERROR},
          {"huecap: failed targets: notes.o, sub, test, install", LINE_PLAIN}}},
        {"rustc: each message with the pointer under it, the same words at two places twice",
         {{"warning: unused variable: `y`", LINE_WARNING},
          {" --> unused.rs:3:9", LINE_NOTE},
          {"  |", LINE_PLAIN},
          {"error[E0425]: cannot find value `z` in this scope", LINE_ERROR},
          {" --> faulty.rs:4:23", LINE_NOTE},
          {"error[E0425]: cannot find value `z` in this scope", LINE_ERROR},
          {" --> faulty.rs:9:5", LINE_NOTE},
          {"error[E0425]: cannot find value `z` in this scope", LINE_ERROR},
          {" --> faulty.rs:9:5", LINE_NOTE},
          {"error: aborting due to 3 previous errors; 1 warning emitted", LINE_ERROR},
          {"warning: 1 warning emitted", LINE_WARNING}},
         {{"huecap: 2 errors, 1 warning (1 repeat not counted)", LINE_ERROR},
          {"error[E0425]: cannot find value `z` in this scope", LINE_ERROR},
          {" --> faulty.rs:4:23", LINE_NOTE},
          {"error[E0425]: cannot find value `z` in this scope", LINE_ERROR},
          {" --> faulty.rs:9:5", LINE_NOTE},
          {"warning: unused variable: `y`", LINE_WARNING},
          {" --> unused.rs:3:9", LINE_NOTE}}},
        {"a message without a place, last",
         {{"collect2: error: ld returned 1 exit status", LINE_ERROR}},
         {{"huecap: 1 error", LINE_ERROR}, {"collect2: error: ld returned 1 exit status", LINE_ERROR}}},
        {"the tools' summaries count for nothing",
         {{"cl.c:3:5: error: use of undeclared identifier 'y'", LINE_ERROR},
          {"cl.c:2:9: warning: unused variable 'x'", LINE_WARNING},
          {"1 warning and 1 error generated.", LINE_ERROR},
          {"2 errors", LINE_ERROR},
          {"1 warning", LINE_WARNING},
          {"Found 3 errors in 2 files.", LINE_ERROR},
          {"error: could not compile `faulty` (bin \"faulty\") due to 1 previous error", LINE_ERROR},
          {"warning: `faulty` (bin \"faulty\") generated 1 warning", LINE_WARNING},
          {"FAILED: CMakeFiles/faulty.dir/notes.c.o ", LINE_ERROR},
          {"ninja: build stopped: subcommand failed.", LINE_ERROR},
          {"cc1: all warnings being treated as errors", LINE_ERROR},
          {"SUMMARY: AddressSanitizer: heap-use-after-free /x/freed.c:7 in main", LINE_ERROR},
          {"[  FAILED  ] 1 test, listed below:", LINE_ERROR},
          {"[  FAILED  ] Checks.Fails", LINE_ERROR},
          {"FAIL example.com/gt 0.003s", LINE_ERROR},
          {"test result: FAILED. 0 passed; 1 failed; 0 ignored", LINE_ERROR},
          // A test's own failure is one.
          {"[  FAILED  ] Checks.Fails (0 ms)", LINE_ERROR}},
         {{"huecap: 2 errors, 1 warning", LINE_ERROR},
          {"cl.c:3:5: error: use of undeclared identifier 'y'", LINE_ERROR},
          {"[  FAILED  ] Checks.Fails (0 ms)", LINE_ERROR},
          {"cl.c:2:9: warning: unused variable 'x'", LINE_WARNING}}},
    };
    // In the last case the same failed test is fed twice, and only the line with its time, "(0
    // ms)", counts; the one without is from the closing list. With the undeclared identifier that
    // makes 2 errors.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recap_of(c.lines), c.recap);
    }
}

// Makes distinct errors and then distinct warnings, numbered from 0 in their text. The lines point
// into texts, so the caller owns it and must keep it as long as the lines are used.
std::vector<fed_line> messages(int errors, int warnings, std::vector<std::string> &texts)
{
    texts.clear();
    for (int i = 0; i < errors; i++)
        texts.push_back("e.c:" + std::to_string(i + 1) + ": error: e" + std::to_string(i));
    for (int i = 0; i < warnings; i++)
        texts.push_back("w.c:" + std::to_string(i + 1) + ": warning: w" + std::to_string(i));
    // Pointers are taken only now that texts has its final size: a push_back that grows the vector
    // moves the strings, and a short string holds its characters within itself, so earlier
    // pointers would dangle.
    std::vector<fed_line> lines;
    for (int i = 0; i < errors + warnings; i++)
        lines.push_back({texts[i].c_str(), i < errors ? LINE_ERROR : LINE_WARNING});
    return lines;
}

// A line shown again links to the file it named, from the folder it came
// from, whatever folder the run ends in.
TEST(Recap, LinesKeepTheFolderTheyCameFrom)
{
    struct {
        const char *text;
        line_kind kind;
    } lines[] = {
        {"make[1]: Entering directory '/work/sub'", LINE_MAKE},
        {"../notes.c:14:12: error: 'count' undeclared", LINE_ERROR},
        {"make[1]: Leaving directory '/work/sub'", LINE_MAKE},
        {"util.c:3:1: warning: unused", LINE_WARNING},
        {"make: *** [Makefile:2: all] Error 2", LINE_PLAIN},
    };
    folder_stack folders;
    folders_open(&folders, "/work");
    recap_t r;
    recap_open(&r, 80);
    for (const auto &line : lines) {
        // The folder stack sees each line before the recap does, so a line is filed under the
        // folder in force once its own "Entering" or "Leaving" has been taken in.
        folders_line(&folders, line.text, strlen(line.text));
        feed(&r, line.text, strlen(line.text), line.kind, folder_now(&folders));
    }
    recap_text t;
    recap_write(&r, &t);
    // The count line, the error, the warning and the failed targets. The first and the last are
    // the recap's own words and come from no folder, hence their null pointers below.
    ASSERT_EQ(t.count, 4u);
    EXPECT_EQ(t.lines[0].folder, nullptr);
    // By the time the recap is written the stack is back in /work, so this folder must have been
    // kept with the line when it came.
    EXPECT_STREQ(t.lines[1].folder, "/work/sub");
    EXPECT_STREQ(t.lines[2].folder, "/work");
    EXPECT_EQ(t.lines[3].folder, nullptr);
    recap_text_free(&t);
    recap_close(&r);
    folders_close(&folders);
}

// More files than the recap keeps resolved, named in turns from two
// folders, one of them also as "../a/NAME" (the same file); and a folder
// whose text changes in place, as a folder stack's may.
TEST(Recap, TellsFilesApartPastTheResolvedOnesKept)
{
    // The two folders hold files of the same names, so xN.c alone says nothing: from /w/a and from
    // /w/b it is two files, while ../a/xN.c from /w/b is the one in /w/a.
    std::string a = "/w/a", b = "/w/b";
    recap_t r;
    recap_open(&r, 80);
    // The second pass names every file again after 300 others have come by. A file that got a new
    // identity on being resolved anew would then be counted twice.
    for (int pass = 0; pass < 2; pass++)
        for (int i = 0; i < 300; i++) {
            std::string same = "x" + std::to_string(i) + ".c:1:1: warning: w";
            std::string up = "../a/" + same;
            feed(&r, same.data(), same.size(), LINE_WARNING, a.c_str());
            feed(&r, up.data(), up.size(), LINE_WARNING, b.c_str());
            feed(&r, same.data(), same.size(), LINE_WARNING, b.c_str());
        }
    // Two folders of 300 files make 600 distinct warnings out of 1,800 lines. The first pass has
    // 300 repeats, the ../a/ names, and the second 900, which makes the 1,200 below.
    EXPECT_EQ(r.warnings, 600u);
    EXPECT_EQ(r.repeats, 1200u);

    char moving[] = "/w/c";
    const char *line = "y.c:2:1: warning: w";
    feed(&r, line, strlen(line), LINE_WARNING, moving);
    // Same address, other text: the folder is now /w/d. A recap that knew folders by their pointer
    // would take the second line for a repeat and stop at 601.
    moving[3] = 'd';
    feed(&r, line, strlen(line), LINE_WARNING, moving);
    EXPECT_EQ(r.warnings, 602u);
    recap_close(&r);
}

// Errors take the ten places first and warnings get what is left, each in the order they came.
// With 3 errors and 9 warnings that is 3 and 7, and 2 warnings are told as not shown; with 11 and
// 5 no warning is shown at all.
TEST(Recap, ShowsTenLinesErrorsFirst)
{
    struct {
        int errors, warnings;
        size_t errors_shown, warnings_shown;
        const char *more;   // "" for no such line
    } cases[] = {
        {3, 2, 3, 2, ""},
        {3, 9, 3, 7, "huecap: 2 more warnings not shown"},
        {10, 1, 10, 0, "huecap: 1 more warning not shown"},
        {12, 0, 10, 0, "huecap: 2 more errors not shown"},
        {11, 5, 10, 0, "huecap: 1 more error and 5 more warnings not shown"},
        {0, 11, 0, 10, "huecap: 1 more warning not shown"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.errors) + " errors, " + std::to_string(c.warnings) + " warnings");
        std::vector<std::string> texts;
        std::vector<shown> r = recap_of(messages(c.errors, c.warnings, texts));
        std::vector<shown> expected;
        for (size_t i = 0; i < c.errors_shown; i++)
            expected.push_back({texts[i], LINE_ERROR});
        // The warnings follow all the errors in texts, shown or not, so their index starts at
        // c.errors.
        for (size_t i = 0; i < c.warnings_shown; i++)
            expected.push_back({texts[c.errors + i], LINE_WARNING});
        if (*c.more)
            expected.push_back({c.more, LINE_PLAIN});
        // Needed before begin() + 1, which must not step past the end of an empty list.
        ASSERT_FALSE(r.empty());
        // Leaves out the count line, which has a test of its own.
        EXPECT_EQ(std::vector<shown>(r.begin() + 1, r.end()), expected);
    }
}

TEST(Recap, FirstLineCounts)
{
    struct {
        int errors, warnings, repeats;
        const char *first;
    } cases[] = {
        {1, 0, 0, "huecap: 1 error"},
        {2, 0, 0, "huecap: 2 errors"},
        {0, 1, 0, "huecap: 1 warning"},
        {0, 3, 2, "huecap: 3 warnings (2 repeats not counted)"},
        {1, 1, 1, "huecap: 1 error, 1 warning (1 repeat not counted)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        std::vector<std::string> texts;
        std::vector<fed_line> lines = messages(c.errors, c.warnings, texts);
        // Feeds the first line again, an error if there is one and otherwise a warning. For 3
        // warnings and 2 repeats the count stays at 3, and the repeats are told without their
        // kind.
        for (int i = 0; i < c.repeats; i++)
            lines.push_back(lines[0]);
        EXPECT_EQ(recap_of(lines)[0].text, c.first);
    }
}

TEST(Recap, LongLinesAreCutBetweenCharacters)
{
    // "é" is two bytes; the cut falls inside one of them.
    std::string line = "a.c:1: error: " + std::string(recap_line_max - 15, 'x') + "\xc3\xa9 and more";
    std::vector<shown> r = recap_of({{line.c_str(), LINE_ERROR}});
    ASSERT_EQ(r.size(), 2u);
    // The start has 14 bytes and the x's recap_line_max - 15, so the first byte of the "é" is the
    // last that would fit. Keeping it would leave half a character, so the cut goes back one byte
    // before the dots are added.
    EXPECT_EQ(r[1].text, line.substr(0, recap_line_max - 1) + "...");

    // gcc's link to an option, cut in half, would swallow what follows it:
    // lines are kept without their escapes, and cut after that.
    std::string start = "a.c:1:5: warning: unused [";
    std::string linked = start + std::string(recap_line_max - start.size() - 10, 'x') +
                         "\033]8;;https://gcc.gnu.org/onlinedocs/gcc/Warning-Options.html\033\\"
                         "-Wunused\033]8;;\033\\]";
    r = recap_of({{linked.c_str(), LINE_WARNING}});
    ASSERT_EQ(r.size(), 2u);
    // Without the escapes there are recap_line_max - 10 bytes, then the 8 of "-Wunused" and the
    // bracket: one below the limit, so nothing is cut and no dots follow. Measured with its
    // escapes the line would be too long.
    EXPECT_EQ(r[1].text, linked.substr(0, recap_line_max - 10) + "-Wunused]");
}

// times counts whole pieces of text, not bytes: 40 accented letters are 80 bytes but fill 40
// columns.
std::string repeated(const std::string &text, int times)
{
    std::string all;
    for (int i = 0; i < times; i++)
        all += text;
    return all;
}

// What matters is how many rows came after the first message. On 24 rows, the error, 23 plain
// lines and the prompt need 25, so the error is gone; with 22 lines they need 24 and it is still
// in view. Wide lines count by the rows they fill: 20 lines of 300 columns on 80 take 4 rows each,
// 80 in all.
TEST(Recap, WantedOnlyWhenAMessageScrolledAway)
{
    struct {
        const char *name;
        int before, after;   // plain lines around one error line
        // rows of 0 stands for a size that is not known, as does a 0 in columns further down; with
        // columns unknown even a line of 300 characters counts as one row.
        int to_terminal, inner_run, rows;
        bool wanted;
        bool warning_near_the_end = false;
        int columns = 80;
        // The default is the length of the plain line used below, so the resize there leaves that
        // line as it is.
        size_t plain_width = 21;   // of each plain line
        // The wide characters fill 80 columns, two rows of 40, so 12 such lines make 24 rows and
        // push the error out. The accented and the progress lines fill one row each and leave it
        // in view.
        std::string plain_text = "";   // in place of it
    } cases[] = {
        // Below the last line the prompt takes a row of its own.
        {"one row fewer after it than rows: the prompt pushes it out", 5, 23, 1, 0, 24, true},
        {"two rows fewer after it: still in view", 5, 22, 1, 0, 24, false},
        {"rows unknown count as 24", 0, 23, 1, 0, 0, true},
        {"rows unknown, 22 after", 0, 22, 1, 0, 0, false},
        {"a tall terminal", 0, 60, 1, 0, 80, false},
        {"lines before it do not count", 100, 3, 1, 0, 24, false},
        // A message still in view does not hide the first one, which is not.
        {"a warning near the end", 0, 30, 1, 0, 24, true, true},
        {"piped", 0, 100, 0, 0, 24, false},
        {"an inner run", 0, 100, 1, 1, 24, false},
        // Lines wider than the terminal fill rows of their own.
        {"20 lines that fill 4 rows each", 0, 20, 1, 0, 24, true, false, 80, 300},
        {"20 lines as wide as the terminal", 0, 20, 1, 0, 24, false, false, 80, 80},
        {"20 wide lines, columns unknown", 0, 20, 1, 0, 24, false, false, 0, 300},
        // A wide character takes two columns; a carriage return starts the
        // row again, as a progress line rewritten in place does.
        {"12 lines of 40 wide characters on 40 columns", 0, 12, 1, 0, 24, true, false, 40, 0,
         repeated("\xe6\xbc\xa2", 40)},
        {"12 lines of 40 accented ones", 0, 12, 1, 0, 24, false, false, 40, 0, repeated("\xc3\xa9", 40)},
        {"12 progress lines rewritten in place", 0, 12, 1, 0, 24, false, false, 80, 0,
         repeated(" 10%\r 20%\r 30%\r 40%\r 50%\r 60%\r 70%\r 80%\r 90%\r100%\r", 4)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        recap_t r;
        recap_open(&r, c.columns);
        std::string plain = "    7 |     return 0;", error = "a.c:6:23: error: expected ';'";
        // Pads the line with x's up to the width asked for. The rows with a width of 0 empty it
        // here and get plain_text in its place.
        plain.resize(c.plain_width, 'x');
        if (!c.plain_text.empty())
            plain = c.plain_text;
        std::string warning = "a.c:5:9: warning: unused variable 'unused'";
        for (int i = 0; i < c.before; i++)
            feed(&r, plain.data(), plain.size(), LINE_PLAIN, "/work");
        feed(&r, error.data(), error.size(), LINE_ERROR, "/work");
        for (int i = 0; i < c.after; i++) {
            // The last line but one, so the warning is certainly in view at the end while the
            // error 30 lines up is not.
            if (c.warning_near_the_end && i == c.after - 2)
                feed(&r, warning.data(), warning.size(), LINE_WARNING, "/work");
            else
                feed(&r, plain.data(), plain.size(), LINE_PLAIN, "/work");
        }
        EXPECT_EQ(recap_wanted(&r, c.to_terminal, c.inner_run, c.rows), c.wanted);
        recap_close(&r);
    }
    // Without an error or warning line there is nothing to recap.
    recap_t r;
    recap_open(&r, 80);
    // Names a failed target, which the recap would list, and scrolls far past the screen; that
    // alone is no reason for a recap.
    std::string make = "make: *** [Makefile:4: a.o] Error 1";
    for (int i = 0; i < 100; i++)
        feed(&r, make.data(), make.size(), LINE_PLAIN, "/work");
    EXPECT_FALSE(recap_wanted(&r, 1, 0, 24));
    recap_close(&r);
}

// A million distinct errors, then the first ones again: memory stays
// within the bound, every line is counted, and repeats of the lines kept
// are still told.
TEST(Recap, StaysWithinItsBound)
{
    recap_t r;
    recap_open(&r, 80);
    const unsigned long distinct = 1000000;
    // The longest line, for 999999, has 47 bytes, so snprintf never cuts it and n is its true
    // length.
    char line[64];
    size_t largest = 0;
    for (unsigned long i = 0; i < distinct; i++) {
        int n = snprintf(line, sizeof line, "src/f%lu.c:%lu:5: error: 'x%lu' undeclared", i % 97, i, i);
        feed(&r, line, (size_t)n, LINE_ERROR, "/work");
        // Looks at the memory now and then while the lines come in, since the largest use may lie
        // before the end; the state after the last line is checked on its own below.
        if (i % 4096 == 0 && recap_bytes(&r) > largest)
            largest = recap_bytes(&r);
    }
    // Builds the first thousand lines over again, letter for letter. They came in while there was
    // still room for their fingerprints, so all of them have to be told as repeats.
    for (unsigned long i = 0; i < 1000; i++) {
        int n = snprintf(line, sizeof line, "src/f%lu.c:%lu:5: error: 'x%lu' undeclared", i % 97, i, i);
        feed(&r, line, (size_t)n, LINE_ERROR, "/work");
    }
    // One part for the fingerprints and one for the lines kept to be shown, each with its text and
    // its folder. Neither part depends on how many lines come in.
    size_t bound = recap_fingerprint_bytes + recap_shown_max * (recap_line_max + 4 + PATH_MAX);
    EXPECT_LE(largest, bound);
    EXPECT_LE(recap_bytes(&r), bound);
    // Counting goes on after the fingerprints have no more room: a line that cannot be remembered
    // still counts as an error.
    EXPECT_EQ(r.errors, distinct);
    EXPECT_EQ(r.repeats, 1000u);
    // Makes sure that the room did run out; without that the test would say nothing about the
    // bound.
    EXPECT_GT(r.untold, 0u);
    recap_text t;
    recap_write(&r, &t);
    // distinct - r.untold is the number of lines that were remembered. A repeat of any later line
    // cannot be told from a new one, which the count line has to admit.
    EXPECT_EQ(std::string(t.lines[0].text),
              "huecap: 1000000 errors (1000 repeats not counted; after the first " +
                  std::to_string(distinct - r.untold) + " distinct lines, repeats may be counted too)");
    recap_text_free(&t);
    recap_close(&r);
}

// What the recap counts in the real output of whole compiles, on a
// terminal too small to keep the first message in view: each message
// once, the tools' own counts and last words not at all.
TEST(Recap, CountsTheMessagesOfRealCompiles)
{
    // The two undefined names are the errors. The raw List and ArrayList are there for the
    // warnings that -Xlint:all turns on.
    std::string java =
        "import java.util.*;\n"
        "public class Two {\n"
        "    @Deprecated static void old() {}\n"
        "    static List raw() { return new ArrayList(); }\n"
        "    void f() {\n"
        "        List<String> l = raw();\n"
        "        old();\n"
        "        int a = undefinedOne;\n"
        "        int b = undefinedTwo;\n"
        "    }\n"
        "}\n";
    // The "all" target depends on f1.o to f6.o, and each is built by a gcc step of its own. Every
    // fN.c uses an undeclared yN, so the six errors differ, and -k 0 keeps ninja going past the
    // failed ones.
    std::string ninja = "rule cc\n  command = gcc -c $in -o $out\nbuild all: phony";
    for (int i = 1; i <= 6; i++)
        ninja += " f" + std::to_string(i) + ".o";
    ninja += "\n";
    for (int i = 1; i <= 6; i++)
        ninja += "build f" + std::to_string(i) + ".o: cc f" + std::to_string(i) + ".c\n";
    std::string diagnostics = std::string(FIXTURES_DIR) + "/diagnostics";
    struct {
        const char *name;
        // Programs that must all be present for the case to run; the ninja case needs gcc as well.
        std::vector<std::string> tools;
        std::vector<std::string> command;
        const char *counts;
    } cases[] = {
        {"clang: 1 warning and 1 error generated.", {"clang"},
         {"clang", "-Wall", "-c", "cl.c", "-o", "/dev/null"}, "1 error, 1 warning"},
        {"javac: 2 errors and 3 warnings, and its counts", {"javac"},
         {"javac", "-Xlint:all", "-d", "classes", "Two.java"}, "2 errors, 3 warnings"},
        // javac names no column: the same words at one line are each
        // symbol's, and the same compile again repeats them all.
        {"javac: two symbols missing on each of two lines", {"javac"},
         {"javac", "-d", "classes", "Symbols.java"}, "4 errors"},
        {"javac: the same compile twice", {"javac"},
         {"sh", "-c", "javac -d classes Symbols.java; javac -d classes Symbols.java"},
         "4 errors (4 repeats not counted)"},
        {"ninja -k 0: six failed steps and ninja's stop", {"ninja", "gcc"}, {"ninja", "-k", "0"}, "6 errors"},
        {"rustc: two errors at their pointers, and aborting", {"rustc"},
         {"rustc", "--edition", "2021", "-o", "faulty", "faulty.rs"}, "2 errors"},
        {"cargo: could not compile and generated 1 warning", {"cargo"},
         {"sh", "-c", "cp -r " + diagnostics + "/crate . && cd crate && cargo build --offline"},
         "1 error, 1 warning"},
    };
    // Gathers the tools not found over all cases, so that one absent tool does not keep the others
    // from being tested.
    std::string missing;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bool absent = false;
        for (const std::string &tool : c.tools)
            if (!have(tool)) {
                missing += " " + tool;
                absent = true;
            }
        if (absent)
            continue;
        temp_dir dir;
        // Every case gets all the source files and its command picks the ones it needs. This one
        // has an unused x for the warning and an undeclared y for the error.
        write_file(dir / "cl.c", "int g(void)\n{\n    int x;\n    return 0;\n}\nint f(void) { return y; }\n");
        write_file(dir / "Two.java", java);
        // The second method misses x twice on one line, so javac gives the same words for the same
        // line two times. They still count as two errors, which with x and y of the first method
        // makes four.
        write_file(dir / "Symbols.java",
                   "class Symbols {\n    int f() { return x + y; }\n    int g() { return x + x; }\n}\n");
        write_file(dir / "build.ninja", ninja);
        for (int i = 1; i <= 6; i++)
            write_file(dir / ("f" + std::to_string(i) + ".c"),
                       "int f(void) { return y" + std::to_string(i) + "; }\n");
        write_file(dir / "faulty.rs", read_file(diagnostics + "/faulty.rs"));
        // The shell gets huecap_exe as $0 and the command as $@. Three rows are too few to keep
        // the first message in view, so a recap is wanted even after short output. exec puts
        // huecap in the shell's place, so the status is its own.
        std::vector<std::string> args = {"sh", "-c", "stty rows 3 && exec \"$0\" \"$@\"", huecap_exe};
        args.insert(args.end(), c.command.begin(), c.command.end());
        // rustup finds its toolchains under the HOME the tests keep out.
        const char *home = getenv("HOME");
        // A std::string must not be built from a null pointer, so an unset HOME gets a path that
        // leads nowhere.
        std::string rust_home = home ? home : "/nonexistent";
        // LC_ALL=C keeps the tools' messages in English, which the counting relies on. The two
        // Rust folders are taken from the environment if set there and otherwise from their usual
        // places under HOME.
        env_changes env = {"TERM=xterm", "LC_ALL=C", "CARGO_TARGET_DIR=target",
                           "RUSTUP_HOME=" + std::string(getenv("RUSTUP_HOME") ? getenv("RUSTUP_HOME")
                                                                               : rust_home + "/.rustup"),
                           "CARGO_HOME=" + std::string(getenv("CARGO_HOME") ? getenv("CARGO_HOME")
                                                                             : rust_home + "/.cargo")};
        run_result r = run_in_terminal(args, kept_in(dir, env), dir.path);
        // Each command has something that does not compile, so a status of 0 would mean that the
        // failure was lost on the way.
        EXPECT_NE(r.status, 0) << r.out;
        std::string head = "huecap: " + std::string(c.counts);
        size_t at = r.out.find(head);
        // Stops here if the text is missing, since at is used as an index next.
        ASSERT_NE(at, std::string::npos) << r.out;
        // Nothing more counted after it, such as a repeat.
        char after = r.out[at + head.size()];
        // Only an escape or the line end may follow the counts. With repeats a blank would come
        // next, and with warnings after the errors a comma, so "1 error" cannot pass for "1 error,
        // 1 warning".
        EXPECT_TRUE(after == '\033' || after == '\r') << r.out.substr(at);
    }
    // Comes last, after the other cases have run. A check that failed among them still makes the
    // test fail, as gtest ranks a failure above a skip.
    if (!missing.empty())
        GTEST_SKIP() << "the cases of these are not run, for want of the tool:" << missing;
}

}  // namespace
