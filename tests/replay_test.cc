// The piped replay: what reaches a file or a pipe must be what the compiler
// wrote, with tabs turned into blanks and every line ended once.
#include <gtest/gtest.h>

#include <string>

#include "support.h"

namespace {

// Runs huecap on a program that writes content to its standard output.
run_result replay(const temp_dir &dir, const std::string &content)
{
    // The content goes through a file because an argument cannot hold a NUL, which one of the
    // cases needs.
    write_file(dir / "content", content);
    return run_program({huecap_exe, "cat", dir / "content"});
}

TEST(PipedReplay, MatchesWhatTheCompilerWrote)
{
    std::string line1100(1100, 'L');
    std::string two_mb(2 * 1024 * 1024, 'M');
    std::string binary;
    // The bytes 1 to 255 without newline and tab. The carriage return, 13, is followed by 14 here
    // and not by a newline, so it is no part of a line end and has to survive.
    for (int i = 1; i < 256; i++)
        if (i != '\n' && i != '\t')
            binary += (char)i;
    struct {
        const char *name;
        std::string content;
        // A missing last line end is added, so "a\nb" becomes "a\nb\n", but empty output stays
        // empty.
        std::string expected;
    } cases[] = {
        {"no output", "", ""},
        {"lone newline", "\n", "\n"},
        {"ordinary lines", "a\nb\n", "a\nb\n"},
        {"tabs become single blanks", "\ta\t\tb\n", " a  b\n"},
        {"dos line ends", "a\r\nb\r\n", "a\nb\n"},
        {"last line without newline", "a\nb", "a\nb\n"},
        {"line longer than 1023", line1100 + "\n", line1100 + "\n"},
        {"two megabyte line", two_mb, two_mb + "\n"},
        {"nul keeps the rest", std::string("x\0y\n", 4), std::string("x\0y\n", 4)},
        {"all other bytes", binary + "\n", binary + "\n"},
        {"invalid utf-8", "\xff\xfe\xc3(\n", "\xff\xfe\xc3(\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        run_result r = replay(dir, c.content);
        EXPECT_EQ(r.status, 0);
        // Comparing inside EXPECT_TRUE keeps a mismatch in the two megabyte case from printing
        // both strings.
        EXPECT_TRUE(r.out == c.expected) << "output of " << r.out.size() << " bytes";
        EXPECT_EQ(r.err, "");
    }
}

TEST(PipedReplay, BothStreamsInterleaved)
{
    temp_dir dir;
    // The last write holds a tab and has no line end, so "a:\tb" is expected back as "a: b\n".
    write_file(dir / "compiler", "#!/bin/sh\necho out1; echo err1 >&2; echo out2\n"
                                 "echo err2 >&2; printf 'a:\\tb' >&2\n", 0755);
    run_result r = run_program({huecap_exe, dir / "compiler"});
    EXPECT_EQ(r.out, "out1\nerr1\nout2\nerr2\na: b\n");
    EXPECT_EQ(r.err, "");
}

TEST(PipedReplay, NoColourControlEvenForColouredKinds)
{
    temp_dir dir;
    std::string text = "foo.c: In function main:\nfoo.c:3: warning: x\nfoo.c:4: error: y\n"
                       "make[1]: Leaving directory\n";
    run_result r = replay(dir, text);
    EXPECT_EQ(r.out, text);
}

}  // namespace
