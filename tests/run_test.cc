// Whole runs of huecap: options, statuses, the command as the compiler gets
// it, and the capture file's removal on every path.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string.h>

#include <string>

#include "support.h"

namespace {

// Each test runs in its own folder, which is also TMPDIR, so whatever a
// run leaves behind shows up in entries().
struct Run : testing::Test {
    temp_dir dir;
    run_result huecap(std::vector<std::string> args, env_changes env = {})
    {
        args.insert(args.begin(), huecap_exe);
        env.insert(env.begin(), {"TMPDIR=" + dir.path, "HOME=" + dir.path, "DJDIR=" + dir / "dj"});
        return run_program(args, env, dir.path);
    }
    std::vector<std::string> left_behind() const { return captures_left(dir); }
};

TEST_F(Run, HelpAndNoArgumentsEndWith255)
{
    for (auto args : {std::vector<std::string>{}, {"-h"}, {"--help"}, {"/?"}, {"-d", "-h", "gcc"}}) {
        run_result r = huecap(args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out.find("huecap 1.2, "), 0u);
        EXPECT_NE(r.out.find("MIT"), std::string::npos);
        EXPECT_NE(r.out.find("huecap colours the output of gcc and other compilers.\n\nSyntax:\n"
                             "    huecap [<huecap options>] <Compiler> [<Compiler parameters>]\n\n"
                             "Options:\n    -h, --help, /? - Display this help\n"),
                  std::string::npos);
        EXPECT_EQ(r.err, "");
    }
    EXPECT_TRUE(left_behind().empty());
}

TEST_F(Run, ExitStatusIsTheCompilers)
{
    struct {
        const char *script;
        int status;
        int signal;  // huecap ends by the compiler's signal only for these
    } cases[] = {
        {"exit 0", 0, 0},
        {"exit 1", 1, 0},
        {"echo x; exit 3", 3, 0},
        {"echo x; kill -INT $$", 128 + 2, 2},
        {"echo x; kill -TERM $$", 128 + 15, 15},
        {"echo x; kill -HUP $$", 128 + 1, 1},
        {"echo x; kill -SEGV $$", 128 + 11, 0},
        {"echo x; kill -ABRT $$", 128 + 6, 0},
        {"exit 130", 130, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        // The runner splits at blanks, so a script goes in a file.
        write_file(dir / "compiler", std::string("#!/bin/sh\n") + c.script + "\n", 0755);
        run_result r = huecap({"./compiler"});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.signal, c.signal);
        EXPECT_EQ(r.out, strstr(c.script, "echo x") ? "x\n" : "");
    }
    EXPECT_TRUE(left_behind().empty());
}

TEST_F(Run, ArgumentsReachTheCompilerWithoutAShell)
{
    write_file(dir / "args", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n", 0755);
    run_result r = huecap({"./args", "a;touch pwned", "$(touch pwned)", "`x`", "*", "|", ">out",
                           "'q'", "two words"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "[a;touch]\n[pwned]\n[$(touch]\n[pwned)]\n[`x`]\n[*]\n[|]\n[>out]\n['q']\n"
                     "[two]\n[words]\n");
    EXPECT_FALSE(file_exists(dir / "pwned"));
    EXPECT_FALSE(file_exists(dir / "out"));
}

TEST_F(Run, RedirOnPathIsNotUsed)
{
    // Another program called redir, first on PATH, must not run.
    mkdir((dir / "bin").c_str(), 0755);
    write_file(dir / "bin/redir", "#!/bin/sh\ntouch " + dir / "impostor" + "\n", 0755);
    run_result r = huecap({"echo", "hi"}, {"PATH=" + dir / "bin" + ":/usr/bin:/bin"});
    EXPECT_EQ(r.out, "hi\n");
    EXPECT_FALSE(file_exists(dir / "impostor"));
}

TEST_F(Run, MissingCompilerIsReplayedWithStatus127)
{
    run_result r = huecap({"no-such-compiler-here", "-c", "x.c"});
    EXPECT_EQ(r.status, 127);
    EXPECT_EQ(r.out, "redir: no-such-compiler-here: No such file or directory\n");
    EXPECT_TRUE(left_behind().empty());
}

TEST_F(Run, CaptureGoneBeforeTheReplayIsReported)
{
    // The compiler itself removes the capture: nothing to replay, the
    // status is still the compiler's.
    write_file(dir / "compiler", "#!/bin/sh\nrm -f \"$TMPDIR\"/huecap-*\nexit 4\n", 0755);
    run_result r = huecap({"./compiler"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "huecap: No such file or directory\nError: Unable to open temporary file!\n");
    EXPECT_TRUE(left_behind().empty());
}

TEST_F(Run, DebugLineShowsFolderAndCommand)
{
    run_result r = huecap({"-d", "echo", "a", "b"});
    EXPECT_EQ(r.status, 0);
    std::string prefix = "Using configuration file ''\n[In " + dir.path + "] 'redir -o " +
                         dir.path + "/huecap-";
    ASSERT_EQ(r.out.find(prefix), 0u) << r.out;
    size_t end = r.out.find("\n", r.out.find("[In"));
    EXPECT_EQ(r.out.substr(end - 15), " -eo  echo a b'\na b\n");
}

TEST_F(Run, OnlyDoubleDashRunsTheBareRedirector)
{
    run_result r = huecap({"--"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("usage: redir"), 0u);
    EXPECT_TRUE(left_behind().empty());
}

TEST_F(Run, OverlongCommandLineRunsNothing)
{
    std::string arg(17000, 'a');
    run_result r = huecap({"touch", dir / "ran", arg});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: Command line too long!\n");
    EXPECT_FALSE(file_exists(dir / "ran"));
    EXPECT_TRUE(left_behind().empty());
}

TEST_F(Run, UnusableTemporaryFolderRunsNothing)
{
    mkdir((dir / "locked").c_str(), 0500);
    std::string too_long = "/" + std::string(300, 't');
    struct {
        std::string tmpdir;
        std::string err;
    } cases[] = {
        {dir / "nowhere", "huecap: No such file or directory\nError: Unable to create a temporary "
                          "file in " + dir / "nowhere" + "!\n"},
        {dir / "with blank", "huecap: Invalid argument\nError: Unable to create a temporary file "
                             "in " + dir / "with blank" + "!\n"},
        {too_long, "Error: The name of the temporary file would be too long; set TMPDIR to a "
                   "shorter folder!\n"},
    };
    if (geteuid() != 0)  // root writes anywhere
        cases[0] = {dir / "locked", "huecap: Permission denied\nError: Unable to create a temporary "
                                    "file in " + dir / "locked" + "!\n"};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tmpdir);
        run_result r = huecap({"touch", dir / "ran"}, {"TMPDIR=" + c.tmpdir});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(file_exists(dir / "ran"));
    }
}

TEST_F(Run, EmptyTmpdirMeansTmp)
{
    run_result r = huecap({"-d", "true"}, {"TMPDIR="});
    EXPECT_NE(r.out.find("'redir -o /tmp/huecap-"), std::string::npos) << r.out;
}

TEST_F(Run, RealGccOutputIsReplayedByteForByte)
{
    std::string source = std::string(FIXTURES_DIR) + "/faulty.c";
    run_result direct = run_program({"sh", "-c", "gcc -Wall -c -o /dev/null \"$0\" 2>&1", source},
                                    {}, dir.path);
    ASSERT_EQ(direct.status, 1);
    run_result r = huecap({"gcc", "-Wall", "-c", "-o", "/dev/null", source});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, direct.out);
    EXPECT_NE(r.out.find("warning: unused variable"), std::string::npos);

    run_result clean = huecap({"gcc", "-c", "-o", "/dev/null", std::string(FIXTURES_DIR) + "/clean.c"});
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out, "");
    EXPECT_TRUE(left_behind().empty());
}

TEST_F(Run, RealMakeWithRecursionPassesItsStatusOn)
{
    mkdir((dir / "sub").c_str(), 0755);
    write_file(dir / "Makefile", "all:\n\t@$(MAKE) -C sub || exit 2\n");
    write_file(dir / "sub/Makefile", "all:\n\t@echo building\n\t@false\n");
    run_result r = huecap({"make"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("building\n"), std::string::npos);
    EXPECT_NE(r.out.find("make[1]: "), std::string::npos) << r.out;
}

}  // namespace
