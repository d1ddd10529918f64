// Every CI format's escapes, each tested with the same hostile names and
// messages: what a compiler quotes of a file in a pull request can hold
// any byte.
#include <gtest/gtest.h>

#include <string>

#include "ci_azure.h"
#include "ci_buildkite.h"
#include "ci_gitlab.h"
#include "ci_message.h"
#include "ci_teamcity.h"
#include "json_text.h"

namespace {

using escaper = void (*)(out_buffer *, const char *, size_t);

std::string escaped(escaper f, const std::string &text)
{
    // The buffer starts with no memory, and bytes can still be null after a text that gave
    // nothing; a std::string must not be built from null, hence the test below. The copy is made
    // before the buffer is freed.
    out_buffer b = {};
    f(&b, text.data(), text.size());
    std::string s(b.bytes ? b.bytes : "", b.length);
    out_free(&b);
    return s;
}

// The length is given because a literal alone would end at its NUL and leave just "a".
const std::string nul("a\0b", 3);
const std::string fffd = "\xef\xbf\xbd";

struct escape_case {
    std::string in, out;
};

void check(escaper f, const std::vector<escape_case> &cases)
{
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(escaped(f, c.in), c.out);
    }
}

// A ";" would end the property and a "]" the whole command, so both are escaped. A "%" is changed
// only before 3B, 5D, 0A, 0D or AZP25, in either case of the hex digits: in "100% %3B" the first
// stays and the second becomes %AZP253B, which the agent reads back as %3B. A zero-width joiner
// after "##" keeps a path from holding a command.
TEST(CiEscapes, AzureProperty)
{
    check(azure_property, {
        {"/src/plain.c", "/src/plain.c"},
        {"a;b]c", "a%3Bb%5Dc"},
        {"cr\rlf\n", "cr%0Dlf%0A"},
        // A "%" the agent would read back as something else, and no other.
        {"100% %3B %5d %0A %0d %AZP25 %", "100% %AZP253B %AZP255d %AZP250A %AZP250d %AZP25AZP25 %"},
        {nul, "a" + fffd + "b"},
        {"esc\033[31m", "esc" + fffd + "[31m"},
        {"bad\xff\xc3(", "bad" + fffd + fffd + "("},
        {"'quotes\" |pipe| tab\t", "'quotes\" |pipe| tab\t"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"/pr/##vso[x]/##[y].c", "/pr/##\xe2\x80\x8dvso[x%5D/##\xe2\x80\x8d[y%5D.c"},
    });
}

// The message stands after the command's "]" and runs to the end of the line, so ";" and "]" may
// stay but CR and LF may not. The joiner goes in only where "vso[" or "[" follows the "##"
// directly, so "##vso" without a bracket passes.
TEST(CiEscapes, AzureMessage)
{
    check(azure_message, {
        {"a;b]c", "a;b]c"},
        {"cr\rlf\n", "cr%0Dlf%0A"},
        {"50%0A", "50%AZP250A"},
        // A message quotes source: its commands are broken, in any case.
        {"##vso[task.setvariable variable=x]1", "##\xe2\x80\x8dvso[task.setvariable variable=x]1"},
        {"#error ##VsO[x] ##[group] ###vso[", "#error ##\xe2\x80\x8dVsO[x] ##\xe2\x80\x8d[group] ###\xe2\x80\x8dvso["},
        {"# ## ##vso ##v[", "# ## ##vso ##v["},
        {nul, "a" + fffd + "b"},
        {"\033]8;;x\a", fffd + "]8;;x" + fffd},
    });
}

TEST(CiEscapes, AzureIssue)
{
    // The lengths count bytes, so "/w/a;b].c" has 9 and "x\ny %3B" has 7. A wrong one would cut
    // the text or read past it.
    ci_message m = {LINE_ERROR, {"/w/a;b].c", 9}, 3, 7, {"C4101", 5}, {"x\ny %3B", 7}, {"", 0}, 0};
    out_buffer b = {};
    azure_issue(&b, &m);
    EXPECT_EQ(std::string(b.bytes, b.length),
              "##vso[task.logissue type=error;sourcepath=/w/a%3Bb%5D.c;linenumber=3;"
              "columnnumber=7;code=C4101;]x%0Ay %AZP253B\n");
    b.length = 0;
    // A line or column of 0 and an empty code mean not known: those properties are left out, not
    // written as 0 or as nothing.
    m = {LINE_WARNING, {"/w/b.c", 6}, 0, 0, {"", 0}, {"w", 1}, {"", 0}, 0};
    azure_issue(&b, &m);
    EXPECT_EQ(std::string(b.bytes, b.length), "##vso[task.logissue type=warning;sourcepath=/w/b.c;]w\n");
    out_free(&b);
}

// Where a command stands decides: after a source quote's "|" or "~" mark it is broken, in a
// build's own output it must still work. So "    5 | ##vso[x]" is changed, while "42 ##vso[x]", a
// number with no mark after it, passes.
TEST(CiEscapes, AzureGuardBreaksCommandsInQuotedSourceAndMessagesOnly)
{
    const std::string zwj = "\xe2\x80\x8d";
    struct {
        std::string line;
        std::string guarded;   // "" when the line passes as it is
        // Given by the caller and not found from the text: "a.c:5:1: error: ##vso[x]" passes below
        // because this is false for it.
        bool message = false;  // the line reads as an error, a warning or a note
    } cases[] = {
        // Messages quote source too, with a location or without.
        {"a.c:2:2: error: #error ##vso[task.setvariable variable=B]1",
         "a.c:2:2: error: #error ##" + zwj + "vso[task.setvariable variable=B]1", true},
        {"a.c:3:9: note: '#pragma message: ##VSO[x]'", "a.c:3:9: note: '#pragma message: ##" + zwj + "VSO[x]'",
         true},
        {"error: static assertion failed: \"##[error]x\"", "error: static assertion failed: \"##" + zwj +
         "[error]x\"", true},
        {"\033[01;35mwarning: \033[m##vso[x]", "\033[01;35mwarning: \033[m##" + zwj + "vso[x]", true},
        {"a.c:1:1: error: no command here", "", true},
        {"    5 | x = \"##vso[task.setvariable variable=token]evil\";",
         "    5 | x = \"##" + zwj + "vso[task.setvariable variable=token]evil\";"},
        {"   12 | // ##[error]fake and ##VSO[task.complete result=Failed]",
         "   12 | // ##" + zwj + "[error]fake and ##" + zwj + "VSO[task.complete result=Failed]"},
        {"      |      ##vso[x]", "      |      ##" + zwj + "vso[x]"},
        {"  +++ |+##vso[x]", "  +++ |+##" + zwj + "vso[x]"},
        // rustc's quotes and the suggestions it marks.
        {"3 |     let s = \"##vso[x]\";", "3 |     let s = \"##" + zwj + "vso[x]\";"},
        {"3 ~     \"##[group]\"", "3 ~     \"##" + zwj + "[group]\""},
        // gcc's colours before it.
        {"\033[01m\033[K    5 | ##vso[x]", "\033[01m\033[K    5 | ##" + zwj + "vso[x]"},
        {"####vso[x]", ""},
        // A build's own commands, and lines of no quote and no message, pass.
        {"##vso[task.setvariable variable=x]1", ""},
        {"echo ##vso[task.setvariable variable=x]1", ""},
        {"a.c:5:1: error: ##vso[x]", ""},
        {"    5 | int x = 1;", ""},
        {"42 ##vso[x]", ""},
        {"  - ##vso[x] in a list", ""},
        {"|##vso[x]", "|##" + zwj + "vso[x]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        out_buffer b = {};
        int changed = azure_guard(c.line.data(), c.line.size(), c.message, &b);
        EXPECT_EQ(changed ? std::string(b.bytes, b.length) : "", c.guarded);
        out_free(&b);
    }
}

// "|" is TeamCity's escape character, so it is doubled itself. Control characters without a short
// form are written with exactly four hex digits, which is why the "b" after |0x0000 is still read
// as text. Valid UTF-8 passes, except the three line separators that become |x, |l and |p.
TEST(CiEscapes, TeamCityValue)
{
    check(teamcity_value, {
        {"plain text", "plain text"},
        {"it's [x] | y", "it|'s |[x|] || y"},
        {"cr\rlf\n", "cr|rlf|n"},
        {"\xc2\x85\xe2\x80\xa8\xe2\x80\xa9", "|x|l|p"},
        {nul, "a|0x0000b"},
        {"esc\033[0m", "esc|0x001B|[0m"},
        {"bad\xff", "bad|0xFFFD"},
        {"100% ; \"q\"", "100% ; \"q\""},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    });
}

TEST(CiEscapes, TeamCityMessages)
{
    // With no code, the kind serves as the inspection's type, and the tool's name goes into the
    // description. The file in the output is the "a.c" passed to the calls, not the message's
    // /w/a.c.
    ci_message m = {LINE_ERROR, {"/w/a.c", 6}, 4, 2, {"", 0}, {"'x' undeclared", 14}, {"gcc", 3}, 0};
    out_buffer b = {};
    teamcity_inspection_type(&b, &m);
    teamcity_inspection(&b, &m, "a.c", 3);
    teamcity_build_problem(&b, "a.c", 3, &m);
    std::string s(b.bytes, b.length);
    // Compared only up to the identity, whose value is not spelled out here; its length is
    // measured below, from behind the 10 characters of identity=' to the next quote.
    EXPECT_EQ(s.substr(0, s.find("identity=")),
              "##teamcity[inspectionType id='error' name='error' description='gcc messages that "
              "name no code: error' category='Compiler warnings']\n"
              "##teamcity[inspection typeId='error' message='|'x|' undeclared' file='a.c' line='4' "
              "SEVERITY='ERROR']\n"
              "##teamcity[buildProblem description='a.c:4: |'x|' undeclared' ");
    // TeamCity takes an identity of 60 characters at most.
    size_t at = s.find("identity='") + 10;
    EXPECT_LE(s.find('\'', at) - at, 60u);
    out_free(&b);
}

// The escaper writes the surrounding quotes too. Each byte of a broken sequence becomes its own
// U+FFFD, so the six after "bad" give six, and a character cut after two bytes gives two.
TEST(CiEscapes, JsonString)
{
    check(json_string, {
        {"plain", "\"plain\""},
        {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
        {"cr\rlf\ntab\t", "\"cr\\rlf\\ntab\\t\""},
        {nul, "\"a\\u0000b\""},
        {"esc\033 del\x7f", "\"esc\\u001b del\\u007f\""},
        {"bad\xff\xed\xa0\x80\xc0\xaf", "\"bad" + fffd + fffd + fffd + fffd + fffd + fffd + "\""},
        {"cut\xe2\x82", "\"cut" + fffd + fffd + "\""},
        {"%;]|'", "\"%;]|'\""},
        {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
    });
}

// HTML's characters become entities and Markdown's get a backslash. "&amp;" turns into
// "&amp;amp;", so that it is shown as it was written.
TEST(CiEscapes, BuildkiteMarkdown)
{
    check(buildkite_markdown, {
        {"plain words", "plain words"},
        {"*bold* _it_ `code` [l](u) #h |t|", "\\*bold\\* \\_it\\_ \\`code\\` \\[l\\]\\(u\\) \\#h \\|t\\|"},
        {"<script>&amp;", "&lt;script&gt;&amp;amp;"},
        {"cr\rlf\n", "cr lf "},
        {nul, "a" + fffd + "b"},
        {"esc\033", "esc" + fffd},
        {"bad\xff", "bad" + fffd},
        {"100%; 'q'", "100%; \\'q\\'"},
    });
}

TEST(CiEscapes, GitLabSections)
{
    out_buffer b = {};
    // The escape sequence and the CR would act on the log's display, and a CR is also what ends a
    // section marker, so each becomes U+FFFD. The name is changed the same way at start and end,
    // or the two would not pair.
    std::string header = "make[1]: Entering directory '/w/a\033[2J b'\r";
    gitlab_section_start(&b, 1700000000, "make dir:1", header.data(), header.size());
    gitlab_section_end(&b, 1700000009, "make dir:1");
    EXPECT_EQ(std::string(b.bytes, b.length),
              "\033[0Ksection_start:1700000000:make_dir_1\r\033[0Kmake[1]: Entering directory '/w/a" +
                  fffd + "[2J b'" + fffd + "\n\033[0Ksection_end:1700000009:make_dir_1\r\033[0K\n");
    out_free(&b);
}

TEST(CiEscapes, MakesFoldersAsGitLabSections)
{
    struct {
        const char *line;
        int said;            // 1: a start in its place, 2: an end after it
        const char *text;
    } lines[] = {
        {"make[1]: Entering directory '/w/a'", 1,
         "\033[0Ksection_start:7:huecap_make_1\r\033[0Kmake[1]: Entering directory '/w/a'\n"},
        {"gmake[2]: Entering directory '/w/a/b'", 1,
         "\033[0Ksection_start:7:huecap_make_2\r\033[0Kgmake[2]: Entering directory '/w/a/b'\n"},
        {"a.c:1:1: error: make[3]: Entering directory '/x'", 0, ""},
        {"automake: Entering directory 'x'", 0, ""},
        {"gmake[2]: Leaving directory '/w/a/b'", 2, "\033[0Ksection_end:7:huecap_make_2\r\033[0K\n"},
        {"make[1]: Leaving directory '/w/a'", 2, "\033[0Ksection_end:7:huecap_make_1\r\033[0K\n"},
        // A Leaving line with no section open ends none.
        {"make: Leaving directory '/w'", 0, ""},
        {"make: Entering directory '/w'", 1,
         "\033[0Ksection_start:7:huecap_make_3\r\033[0Kmake: Entering directory '/w'\n"},
    };
    // One state for all the lines, so their order matters. Sections are numbered as they open, not
    // by make's own level: the plain "make:" is the third and gets huecap_make_3. A Leaving line
    // ends the one opened last.
    gitlab_sections s = {};
    for (const auto &l : lines) {
        SCOPED_TRACE(l.line);
        out_buffer b = {};
        EXPECT_EQ(gitlab_section_line(&s, l.line, strlen(l.line), 7, &b), l.said);
        EXPECT_EQ(std::string(b.bytes ? b.bytes : "", b.length), l.text);
        out_free(&b);
    }
    // What is still open ends with the run.
    out_buffer b = {};
    gitlab_sections_end(&s, 9, &b);
    EXPECT_EQ(std::string(b.bytes, b.length), "\033[0Ksection_end:9:huecap_make_3\r\033[0K\n");
    out_free(&b);
}

// -Werror=x and -Werror,-Wx both give -Wx, so a warning keeps its code when made an error. A
// bracket at the end counts only as a plain -W option: [x], [-1] and one with ";" and spaces give
// none.
TEST(CiMessages, CodesTheMessagesName)
{
    struct {
        const char *head, *words, *code;
    } cases[] = {
        {"warning: ", "unused variable 'u' [-Wunused-variable]", "-Wunused-variable"},
        {"error: ", "unused variable 'u' [-Werror=unused-variable]", "-Wunused-variable"},
        {"error: ", "unused variable 'u' [-Werror,-Wunused-variable]", "-Wunused-variable"},
        {"warning C4101: ", "'x': unreferenced local variable", "C4101"},
        {"fatal error C1083: ", "Cannot open include file: 'x.h'", "C1083"},
        {"error TS2322: ", "Type 'string' is not assignable", "TS2322"},
        {"error[E0425]: ", "cannot find value `z` in this scope", "E0425"},
        {"warning: ", "unused variable: `y`", ""},
        {"error: ", "expected ';' [x]", ""},
        {"error: ", "array [-1]", ""},
        {"note: ", "in [-Wfoo; rm -rf]", ""},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.head) + c.words);
        char code[ci_code_max];
        size_t n = ci_code(c.head, strlen(c.head), c.words, strlen(c.words), code);
        EXPECT_EQ(std::string(code, n), c.code);
    }
}

TEST(CiMessages, GitLabFingerprintsHoldAcrossUnrelatedEdits)
{
    // Joins the two steps: what makes two messages the same, then how many of the same came
    // before. out holds 32 characters and the NUL.
    auto fp = [](const char *path, line_kind kind, const char *text, unsigned long before) {
        char out[33];
        gitlab_fingerprint(gitlab_sameness(path, strlen(path), kind, text, strlen(text)), before, out);
        return std::string(out);
    };
    std::string base = fp("src/a.c", LINE_WARNING, "unused variable 'x1' at 12", 0);
    EXPECT_EQ(base.size(), 32u);
    // Lines moved, numbers in the message changed: the same issue.
    EXPECT_EQ(fp("src/a.c", LINE_WARNING, "unused variable 'x2' at 40", 0), base);
    // Another file, kind, message or a second of the same: another.
    EXPECT_NE(fp("src/b.c", LINE_WARNING, "unused variable 'x1' at 12", 0), base);
    EXPECT_NE(fp("src/a.c", LINE_ERROR, "unused variable 'x1' at 12", 0), base);
    EXPECT_NE(fp("src/a.c", LINE_WARNING, "unused function 'x1' at 12", 0), base);
    EXPECT_NE(fp("src/a.c", LINE_WARNING, "unused variable 'x1' at 12", 1), base);

    gitlab_counts counts;
    // The second argument bounds the table's bytes. a and b differ only in a digit and share a
    // count, so the calls return 0, 1 and, after c of another file, 2 for a again.
    gitlab_counts_open(&counts, 4096);
    uint64_t a = gitlab_sameness("a.c", 3, LINE_WARNING, "w 1", 3);
    uint64_t b = gitlab_sameness("a.c", 3, LINE_WARNING, "w 2", 3);
    uint64_t c = gitlab_sameness("b.c", 3, LINE_WARNING, "w 1", 3);
    EXPECT_EQ(gitlab_count(&counts, a), 0u);
    EXPECT_EQ(gitlab_count(&counts, b), 1u);
    EXPECT_EQ(gitlab_count(&counts, c), 0u);
    EXPECT_EQ(gitlab_count(&counts, a), 2u);
    // Past the bound every new one counts none before, and the table stays.
    for (uint64_t k = 1; k < 100000; k++)
        gitlab_count(&counts, k * 0x9e3779b97f4a7c15ull);
    // The loop's 99999 keys all differ, since multiplying by an odd number modulo 2^64 never makes
    // two alike. The count for a, there before the table filled, must go on to 3.
    EXPECT_LE(gitlab_counts_bytes(&counts), 4096u);
    EXPECT_EQ(gitlab_count(&counts, a), 3u);
    gitlab_counts_close(&counts);
}

}  // namespace
