// The replay while the compiler runs: lines as they come after a short
// hold, the same bytes as replaying at the end, a capture that stays small,
// and the reader or the disk going away.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support.h"

namespace {

struct Live : testing::Test {
    temp_dir dir;
    env_changes env(env_changes more = {})
    {
        more.insert(more.begin(), "TERM=xterm");
        return kept_in(dir, more);
    }
};

TEST_F(Live, OutputIsShownWhileTheCompilerRuns)
{
    // Each compiler goes on only once what it wrote has been seen; should
    // that never happen, it gives up after ten seconds with status 9.
    const std::string wait_to_be_seen =
        "i=0\nwhile [ ! -e seen ]; do sleep 0.02; i=$((i+1)); [ $i -lt 500 ] || exit 9; done\n";
    const struct {
        const char *name;
        std::string before, shown, after, out;
    } cases[] = {
        {"a whole line after the hold", "echo first\nsleep 1.2\necho second\n", "second",
         "echo third\n", "first\r\nsecond\r\nthird\r\n"},
        {"a line left open, such as a prompt", "sleep 1.1\nprintf 'Continue? '\n", "Continue? ",
         "echo yes\necho foo.c:1: error: e\n", "Continue? yes\r\n\033[91mfoo.c:1: error: e\033[0m\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        unlink((dir / "seen").c_str());
        write_file(dir / "compiler", "#!/bin/sh\n" + c.before + wait_to_be_seen + c.after, 0755);
        terminal_session t({huecap_exe, "./compiler"}, env(), dir.path);
        ASSERT_TRUE(t.wait_for(c.shown));
        write_file(dir / "seen", "");
        run_result r = t.finish();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
    }
    EXPECT_TRUE(captures_left(dir).empty());
}

TEST_F(Live, LineTooLongToHoldIsShownAsItComes)
{
    // A stream without line ends and without a pause: it must be shown
    // before it ends, or it would fill memory. Should it not be, the
    // compiler gives up after 2000 pieces.
    write_file(dir / "compiler",
               "#!/bin/sh\ni=0\nwhile :; do head -c 100000 /dev/zero | tr '\\0' z\n"
               "i=$((i+1)); [ $i -lt 2000 ] || { touch gave-up; exit 9; }; done\n",
               0755);
    run_result r = run_program({"sh", "-c", "\"$0\" ./compiler | head -c 3000000", huecap_exe}, env(),
                               dir.path);
    EXPECT_TRUE(r.out == std::string(3000000, 'z')) << r.out.size() << " bytes";
    EXPECT_FALSE(file_exists(dir / "gave-up"));
    EXPECT_TRUE(captures_left(dir).empty());
}

TEST_F(Live, ShortRunsSharingATerminalStayInBlocks)
{
    // Two compiles at once whose lines, without huecap, would interleave.
    write_file(dir / "compiler",
               "#!/bin/sh\nfor i in 1 2 3 4 5; do echo \"$1$i\"; sleep 0.05; done\n", 0755);
    terminal_session t({"sh", "-c", "\"$0\" ./compiler A & \"$0\" ./compiler B & wait", huecap_exe},
                       env(), dir.path);
    run_result r = t.finish();
    std::string a = "A1\r\nA2\r\nA3\r\nA4\r\nA5\r\n", b = "B1\r\nB2\r\nB3\r\nB4\r\nB5\r\n";
    EXPECT_TRUE(r.out == a + b || r.out == b + a) << r.out;
}

TEST_F(Live, SameBytesWrittenSlowlyOrAtOnce)
{
    std::string content;
    for (int i = 0; i < 16; i++)
        content += "foo.c: In function 'f" + std::to_string(i) + "':\r\n"
                   "foo.c:" + std::to_string(i) + ":5: warning: unused\tvariable 'x'\r\n"
                   "foo.c:" + std::to_string(i) + ":7: error: expected ';'\n"
                   "make[1]: Leaving directory '/src'\n"
                   "\tplain\r line\n";
    content += "last line without end\r";
    write_file(dir / "content", content);
    // Pieces of odd sizes, each "\r" ending one (so some "\r\n" are split),
    // a few milliseconds apart: most of it arrives after the hold.
    write_file(dir / "slowly",
               "#!/usr/bin/perl\nopen(my $f, '<', $ARGV[0]) or die; binmode $f; local $/;\n"
               "my $d = <$f>; my $i = 0; my $k = 0;\n"
               "while ($i < length $d) {\n"
               "  my $n = 1 + ($k++ * 7) % 13; my $cr = index($d, \"\\r\", $i);\n"
               "  $n = $cr - $i + 1 if $cr >= 0 && $cr - $i + 1 < $n;\n"
               "  syswrite(STDOUT, substr($d, $i, $n)); $i += $n;\n"
               "  select(undef, undef, undef, 0.004);\n"
               "}\nexit 3;\n",
               0755);
    run_result at_once = run_program({huecap_exe, "sh", "-c", "cat content; exit 3"}, env(), dir.path);
    run_result slowly = run_program({huecap_exe, "./slowly", "content"}, env(), dir.path);
    EXPECT_EQ(at_once.status, 3);
    EXPECT_EQ(slowly.status, 3);
    EXPECT_EQ(slowly.out, at_once.out);
    EXPECT_NE(at_once.out.find("\n plain\r line\n"), std::string::npos);

    terminal_session on_terminal({huecap_exe, "sh", "-c", "cat content; exit 3"}, env(), dir.path);
    at_once = on_terminal.finish();
    terminal_session slow_terminal({huecap_exe, "./slowly", "content"}, env(), dir.path);
    slowly = slow_terminal.finish();
    EXPECT_EQ(slowly.status, 3);
    EXPECT_EQ(slowly.out, at_once.out);
    EXPECT_NE(at_once.out.find("\033[93mfoo.c:3:5: warning: unused variable 'x'\033[0m\r\n"),
              std::string::npos);
    EXPECT_TRUE(captures_left(dir).empty());
}

// The capture in folder that process pid holds open, or "".
std::string capture_of(int pid, const std::string &folder)
{
    std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const std::string &fd : entries_of(fds)) {
        char target[4096];
        ssize_t n = readlink((fds + "/" + fd).c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, (size_t)n).rfind(folder + "/huecap-", 0) == 0)
            return fds + "/" + fd;
    }
    return "";
}

TEST_F(Live, CaptureStaysSmallWhileAGigabytePasses)
{
    started_program p = start_program(
        {"sh", "-c", "exec \"$0\" sh -c 'yes | head -c 1073741824' > /dev/null", huecap_exe}, env(),
        dir.path);
    long long most = 0;
    bool seen = false;
    for (;;) {
        siginfo_t ended = {};
        if (waitid(P_PID, (id_t)p.pid, &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid != 0)
            break;
        std::string capture = capture_of(p.pid, dir.path);
        struct stat st;
        if (!capture.empty() && stat(capture.c_str(), &st) == 0) {
            seen = true;
            most = std::max(most, (long long)st.st_blocks * 512);
        }
        usleep(5000);
    }
    run_result r = finish_program(p);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(seen);
    EXPECT_LT(most, 256LL * 1024 * 1024);
    EXPECT_TRUE(captures_left(dir).empty());
}

TEST_F(Live, ReaderGoingAwayStopsTheCompiler)
{
    // Each compiler runs for ever unless stopped; huecap must stop it and
    // end.
    const struct {
        const char *compiler, *reader, *read;
    } cases[] = {
        {"exec yes", "head -1", "y\n"},
    };
    for (const auto &c : cases) {
        write_file(dir / "compiler", std::string("#!/bin/sh\necho $$ > pid\n") + c.compiler + "\n", 0755);
        for (const char *pipe_ignored : {"", "trap '' PIPE; "}) {
            SCOPED_TRACE(std::string(c.compiler) + " " + pipe_ignored);
            run_result r = run_program(
                {"bash", "-c",
                 std::string(pipe_ignored) + "\"$0\" ./compiler | " + c.reader +
                     "; echo \"${PIPESTATUS[0]}\"; kill -0 $(cat pid) 2>&- || echo stopped",
                 huecap_exe},
                env(), dir.path);
            EXPECT_FALSE(r.timed_out);
            EXPECT_EQ(r.out, std::string(c.read) + "141\nstopped\n");
            EXPECT_TRUE(captures_left(dir).empty());
        }
    }
}

TEST_F(Live, WriteErrorsAreReported)
{
    const struct {
        const char *script;
        int status;
    } cases[] = {{"echo hi", 255}, {"echo hi; exit 3", 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        run_result r = run_program({"sh", "-c", "\"$0\" sh -c \"$1\" > /dev/full", huecap_exe, c.script},
                                   env(), dir.path);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, "Error: Unable to write the output: No space left on device!\n");
    }
    EXPECT_TRUE(captures_left(dir).empty());
}

TEST_F(Live, NonBlockingOutputWithASlowReaderGetsEverything)
{
    std::string content;
    for (int i = 0; content.size() < 4 * 1024 * 1024; i++)
        content += "line " + std::to_string(i) + "\n";
    write_file(dir / "content", content);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The one file description huecap writes to, non-blocking as some
    // callers leave it.
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execl(huecap_exe, huecap_exe, "cat", (dir / "content").c_str(), (char *)nullptr);
        _exit(122);
    }
    close(fds[1]);
    std::string got;
    char buf[4096];
    ssize_t n;
    int reads = 0;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) {
        got.append(buf, (size_t)n);
        if (++reads % 64 == 0)
            usleep(2000);
    }
    close(fds[0]);
    int status;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(got.size(), content.size());
    EXPECT_TRUE(got == content);
}

TEST_F(Live, FullTemporaryFolderIsReported)
{
    std::string small = dir / "small";
    mkdir(small.c_str(), 0755);
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << strerror(errno);
    // Fill it up, leaving only room for the capture's name.
    int fill = open((small + "/fill").c_str(), O_WRONLY | O_CREAT, 0600);
    std::string block(4096, 'f');
    while (write(fill, block.data(), block.size()) > 0)
        ;
    close(fill);
    run_result r = run_program({huecap_exe, "sh", "-c", "echo message"}, env({"TMPDIR=" + small}),
                               dir.path);
    umount(small.c_str());
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("Error: No room left in " + small +
                         " for the compiler's messages; some may be lost!\n"),
              std::string::npos)
        << r.err;
}

}  // namespace
