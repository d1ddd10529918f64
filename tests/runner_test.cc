// The command runner on its own: what the compiler's process gets.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "runner.h"
#include "support.h"

namespace {

std::string reason_for(const std::string &program, int err)
{
    char *reason = spawn_failure_reason(program.c_str(), err);
    std::string text = reason ? reason : "(no memory)";
    free(reason);
    return text;
}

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
        EXPECT_EQ(reason_for(c.program, err), c.reason);
        EXPECT_EQ(written, "");
    }
}


// A shell refuses a file that is a program it cannot run, and reads as a
// script only what has no "#!" line and is text.
TEST(Runner, WhatTheSystemCannotRunIsRunAsAScriptOnlyWhenText)
{
    temp_dir dir;
    // An ELF header for another machine (e_machine AArch64, or x86-64 on
    // AArch64), then lines a shell would run.
#if defined(__aarch64__)
    const char *machine = "\x3e";
#else
    const char *machine = "\xb7";
#endif
    std::string header = std::string("\177ELF\2\1\1", 7) + std::string(9, '\0') +
                         std::string("\2\0", 2) + machine + std::string(1, '\0');
    header += std::string(64 - header.size(), '\0');
    std::string touch = "\ntouch " + dir / "pwned" + "\n";
    write_file(dir / "foreign", header + touch, 0755);
    write_file(dir / "nul-in-first-line", std::string("abc\0", 4) + touch, 0755);
    // An object file with its run bit.
    std::string object = read_file(BUILD_DIR "/CMakeFiles/huecap.dir/src/main.cc.o");
    ASSERT_GT(object.size(), 64u);
    write_file(dir / "object.o", object, 0755);
    for (const char *name : {"foreign", "nul-in-first-line", "object.o"}) {
        SCOPED_TRACE(name);
        std::string written;
        int err = 0;
        ASSERT_EQ(run_onto_file({dir / name}, &written, &err), -1);
        EXPECT_EQ(err, ENOEXEC);
        EXPECT_EQ(spawn_failure_status(err), 126);
        EXPECT_EQ(reason_for(name, err), "Exec format error");
        EXPECT_EQ(written, "");
        EXPECT_FALSE(file_exists(dir / "pwned"));
    }
    // What bash and dash run: no NUL in the first line, or none in the
    // part of it they look at.
    const struct {
        const char *name;
        std::string text;
    } scripts[] = {
        {"script", "echo ran\nexit 7\n"},
        {"nul-on-second-line", std::string("echo ran\n\0\nexit 7\n", 17)},
        {"nul-far-in-first-line", "echo ran; exit 7 #" + std::string(200, 'x') + std::string(1, '\0') + "\n"},
    };
    for (const auto &script : scripts) {
        SCOPED_TRACE(script.name);
        write_file(dir / script.name, script.text, 0755);
        std::string written;
        EXPECT_EQ(run_onto_file({dir / script.name}, &written), 7);
        EXPECT_EQ(written, "ran\n");
    }
}

}  // namespace
