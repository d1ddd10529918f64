/*
 * Runs redir_exe as a child process and checks three things: its exit status, what it prints
 * itself, and what ends up in the file named after -o. With -eo the command's standard error joins
 * its standard output in that file, and so does redir's message about a command that cannot run.
 * Tests that read a capture start from a temp_dir of their own.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "support.h"

namespace {

TEST(Redirector, JoinsBothStreamsInWritingOrder)
{
    temp_dir dir;
    run_result r = run_program({redir_exe, "-o", dir / "cap", "-eo", "sh", "-c",
                                "echo out1; echo err1 >&2; echo out2; echo err2 >&2; exit 3"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir / "cap"), "out1\nerr1\nout2\nerr2\n");
}

TEST(Redirector, TruncatesTheFile)
{
    temp_dir dir;
    write_file(dir / "cap", "old contents that are longer\n");
    run_program({redir_exe, "-o", dir / "cap", "-eo", "echo", "new"});
    EXPECT_EQ(read_file(dir / "cap"), "new\n");
}

TEST(Redirector, RefusesToWriteThroughASymlink)
{
    temp_dir dir;
    write_file(dir / "victim", "keep\n");
    // Without the link the run would just create cap, and victim would keep its contents for the
    // wrong reason.
    ASSERT_EQ(symlink((dir / "victim").c_str(), (dir / "cap").c_str()), 0);
    run_result r = run_program({redir_exe, "-o", dir / "cap", "-eo", "echo", "x"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("redir: "), std::string::npos);
    EXPECT_EQ(read_file(dir / "victim"), "keep\n");
}

TEST(Redirector, CommandsThatCannotRunEndAsAShellWould)
{
    temp_dir dir;
    write_file(dir / "not-executable", "#!/bin/sh\n", 0644);
    struct {
        std::string command;
        int status;
    } cases[] = {
        {"no-such-compiler-here", 127},
        {dir / "missing", 127},
        {dir / "not-executable", 126},
        {dir.path, 126},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        run_result r = run_program({redir_exe, "-o", dir / "cap", "-eo", c.command});
        EXPECT_EQ(r.status, c.status);
        std::string cap = read_file(dir / "cap");
        EXPECT_EQ(cap.find("redir: " + c.command + ": "), 0u) << cap;
        // The cases share one cap, so a message left over from the case before would raise the
        // count to 2.
        EXPECT_EQ(std::count(cap.begin(), cap.end(), '\n'), 1) << cap;
    }
}

TEST(Redirector, WithoutACommandPrintsUsage)
{
    for (auto argv : {std::vector<std::string>{redir_exe}, {redir_exe, "-o", "/dev/null"},
                      {redir_exe, "-q", "cc"}}) {
        run_result r = run_program(argv);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.find("usage: redir"), 0u) << r.err;
    }
}

}  // namespace
