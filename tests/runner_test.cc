// The command runner on its own: what the compiler's process gets.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "runner.h"
#include "support.h"

namespace {

// Runs argv with its output on a fresh file; returns the status and what
// the file got.
int run_onto_file(std::vector<std::string> args, std::string *written, int *err = nullptr)
{
    temp_dir dir;
    int fd = open((dir / "output").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid;
    int status = -1, ended_by;
    if (spawn_command(argv.data(), fd, &pid) == 0)
        while (!command_ended(pid, &status, &ended_by))
            usleep(1000);
    else if (err)
        *err = errno;
    *written = read_file(dir / "output");
    close(fd);
    return status;
}

TEST(Runner, BothStreamsOnOneDescriptorInWritingOrder)
{
    std::string written;
    EXPECT_EQ(run_onto_file({"sh", "-c", "echo out1; echo err1 >&2; echo out2; echo err2 >&2; exit 3"},
                            &written),
              3);
    EXPECT_EQ(written, "out1\nerr1\nout2\nerr2\n");
}

TEST(Runner, CommandTooLongForTheSystem)
{
    std::string written;
    int err = 0;
    EXPECT_EQ(run_onto_file({"true", std::string(200 * 1024, 'a')}, &written, &err), -1);
    EXPECT_EQ(err, E2BIG);
    EXPECT_EQ(spawn_failure_status(E2BIG), -1);
}

TEST(Runner, FailuresAsAShellReportsThem)
{
    temp_dir dir;
    write_file(dir / "not-executable", "#!/bin/sh\n", 0644);
    const struct {
        std::string program;
        int status;
        const char *reason;
    } cases[] = {
        {"no-such-compiler-here", 127, "No such file or directory"},
        {dir / "missing", 127, "No such file or directory"},
        {dir / "not-executable/x", 127, "Not a directory"},
        {dir / "not-executable", 126, "Permission denied"},
        {dir.path, 126, "Is a directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program);
        std::string written;
        int err = 0;
        ASSERT_EQ(run_onto_file({c.program}, &written, &err), -1);
        EXPECT_EQ(spawn_failure_status(err), c.status);
        EXPECT_STREQ(spawn_failure_reason(c.program.c_str(), err), c.reason);
        EXPECT_EQ(written, "");
    }
}

}  // namespace
