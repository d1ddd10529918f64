// The replay while the compiler runs: lines as they come, held only while
// another run shares the output, the same bytes however they are written,
// a compiler held back by a slow reader, and the reader going away.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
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
    // A run alone on its terminal holds nothing back. Each compiler goes on
    // only once what it wrote has been seen; should that not happen within
    // 0.7 s, less than the hold of a shared terminal, it gives up with
    // status 9.
    const std::string wait_to_be_seen =
        "i=0\nwhile [ ! -e seen ]; do sleep 0.02; i=$((i+1)); [ $i -lt 35 ] || exit 9; done\n";
    const struct {
        const char *name;
        std::string before, shown, after, out;
    } cases[] = {
        {"a whole line", "echo first\n", "first\r\n", "echo second\n", "first\r\nsecond\r\n"},
        {"a line left open, such as a prompt", "printf 'Continue? '\n", "Continue? ",
         "echo yes\necho foo.c:1: error: e\n", "Continue? yes\r\n\033[91mfoo.c:1: error: e\033[0m\r\n"},
        // Drawn again and again, it never ends, yet is shown.
        {"a progress line", "(j=0; while [ ! -e seen ]; do printf '\\rstep %d' $j; j=$((j+1)); sleep 0.01; done) &\n",
         "step ", "wait\necho\n", ""},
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
        if (!c.out.empty()) {
            EXPECT_EQ(r.out, c.out);
        }
    }
}

TEST_F(Live, OutputOfChildrenThatOutliveTheCompilerIsShown)
{
    run_result r = run_program({huecap_exe, "sh", "-c", "(sleep 0.3; echo late) & echo early"}, env(),
                               dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "early\nlate\n");
}

TEST_F(Live, LineTooLongToHoldIsShownAsItComes)
{
    // A stream without line ends and without a pause: it must be shown
    // before it ends, or it would fill memory. Should it not be, the
    // compiler gives up after 2000 pieces; it stops once its output fails.
    write_file(dir / "compiler",
               "#!/bin/sh\ni=0\nwhile :; do head -c 100000 /dev/zero | tr '\\0' z || exit 0\n"
               "i=$((i+1)); [ $i -lt 2000 ] || { touch gave-up; exit 9; }; done\n",
               0755);
    run_result r = run_program({"sh", "-c", "\"$0\" ./compiler | head -c 3000000", huecap_exe}, env(),
                               dir.path);
    EXPECT_TRUE(r.out == std::string(3000000, 'z')) << r.out.size() << " bytes";
    EXPECT_FALSE(file_exists(dir / "gave-up"));
}

TEST_F(Live, ShortRunsSharingATerminalStayInBlocks)
{
    // Two compiles at once whose lines, without huecap, would interleave;
    // both start while another run has the terminal.
    write_file(dir / "compiler",
               "#!/bin/sh\nfor i in 1 2 3 4 5; do echo \"$1$i\"; sleep 0.05; done\n", 0755);
    terminal_session t({"sh", "-c",
                        "\"$0\" sleep 1.5 & sleep 0.2; \"$0\" ./compiler A & \"$0\" ./compiler B & wait",
                        huecap_exe},
                       env(), dir.path);
    run_result r = t.finish();
    std::string a = "A1\r\nA2\r\nA3\r\nA4\r\nA5\r\n", b = "B1\r\nB2\r\nB3\r\nB4\r\nB5\r\n";
    EXPECT_TRUE(r.out == a + b || r.out == b + a) << r.out;
}

TEST_F(Live, HoldOfASharedTerminalEndsAtItsLimit)
{
    // Another run has the terminal, and the compiler writes 2 MiB at once:
    // what is held goes out once the hold's limit is read, not only when
    // its second is over. The compiler ends only once its output has been
    // seen; should its write not be taken whole, or its output not be
    // seen, within 0.8 s of its write, it gives up with status 9 (timed
    // from the write, as perl's start is slow on a loaded machine).
    std::string lines;
    for (int i = 0; lines.size() < 2 * 1024 * 1024; i++)
        lines += "line " + std::to_string(i) + "\n";
    write_file(dir / "lines", lines);
    write_file(dir / "compiler",
               "#!/usr/bin/perl\nuse Time::HiRes qw(time sleep);\n"
               "open(my $f, '<', 'lines') or die; local $/; my $d = <$f>;\nmy $start = time;\n"
               "syswrite(STDOUT, $d);\n"
               "exit 9 if time - $start > 0.8;\n"
               "until (-e 'seen') { exit 9 if time - $start > 0.8; sleep 0.01; }\n",
               0755);
    terminal_session t({"sh", "-c", "\"$0\" sleep 3 & sleep 0.3; \"$0\" ./compiler; echo \"status $?\"; kill $!",
                        huecap_exe},
                       env(), dir.path);
    ASSERT_TRUE(t.wait_for("line 1\r\n"));
    write_file(dir / "seen", "");
    ASSERT_TRUE(t.wait_for("status "));
    run_result r = t.finish();
    EXPECT_NE(r.out.find("status 0"), std::string::npos) << r.out.substr(r.out.find("status "));
}

TEST_F(Live, HoldOfASharedTerminalEndsWithTheCompiler)
{
    // Another run has the terminal; the compiler writes a line and ends,
    // leaving behind a process that keeps its output open. What it wrote
    // goes out once it has ended, not when the hold's second is over: the
    // process left behind waits for it to be seen, and should that take
    // 0.6 s, it says so.
    write_file(dir / "compiler",
               "#!/usr/bin/perl\nuse Time::HiRes qw(time sleep);\nmy $start = time;\n"
               "if (fork() == 0) {\n"
               "    until (-e 'seen') { if (time - $start > 0.6) { open(my $f, '>', 'late'); exit; } sleep 0.01; }\n"
               "    exit;\n}\n$| = 1;\nprint \"shown\\n\";\n",
               0755);
    terminal_session t({"sh", "-c", "\"$0\" sleep 3 & sleep 0.3; \"$0\" ./compiler; kill $!", huecap_exe},
                       env(), dir.path);
    ASSERT_TRUE(t.wait_for("shown\r\n"));
    write_file(dir / "seen", "");
    t.finish();
    EXPECT_FALSE(file_exists(dir / "late"));
}

struct crowd_case {
    const char *name;
    int runs;        // of huecap, each over a writer of lines
    int lines;       // of each writer
    int width;       // the x's of each line
    bool anchored;   // another run shares the pipe from before the first
                     // until after the last, so no run is ever alone
    bool turnless;   // a writer that takes no turns, as make's own lines,
                     // writes lines of 40 x's one at a time beside them
};

void PrintTo(const crowd_case &c, std::ostream *out)
{
    *out << c.name;
}

struct OnePipe : Live, testing::WithParamInterface<crowd_case> {};

TEST_P(OnePipe, RunsKeepTheirLinesWhole)
{
    // Runs in parallel, each over a writer whose lines come in pieces
    // that end anywhere, into one pipe that is read slowly. Into a pipe
    // that others share, what a run writes goes in writes of whole lines
    // of at most PIPE_BUF bytes, which no other writer's can come into;
    // a line longer than that takes the run's turn until it ends.
    const crowd_case &c = GetParam();
    write_file(dir / "writer",
               "#!/usr/bin/perl\nmy ($run, $lines, $width) = @ARGV; my $d = '';\n"
               "$d .= \"run $run line $_ \" . ('x' x $width) . \"\\n\" for 1 .. $lines;\n"
               "for (my $i = 0; $i < length $d; $i += 3001) { syswrite(STDOUT, substr($d, $i, 3001)); }\n",
               0755);
    write_file(dir / "turnless",
               "#!/usr/bin/perl\nsyswrite(STDOUT, \"run 0 line $_ \" . ('x' x 40) . \"\\n\") for 1 .. $ARGV[0];\n",
               0755);
    write_file(dir / "slow-reader",
               "#!/usr/bin/perl\nmy $n = 0;\nwhile (sysread(STDIN, my $b, 4096)) {\n"
               "  print $b; select(undef, undef, undef, 0.001) if ++$n % 16 == 0;\n}\n",
               0755);
    std::string lines = std::to_string(c.lines), width = std::to_string(c.width);
    std::string script;
    if (c.anchored)
        script += "\"$0\" sh -c 'touch anchored; until [ -e release ]; do sleep 0.02; done' &\n"
                  "until [ -e anchored ]; do sleep 0.02; done\n";
    script += "for i in $(seq " + std::to_string(c.runs) + "); do \"$0\" ./writer $i " + lines + " " + width +
              " & runs=\"$runs $!\"; done\n";
    if (c.turnless)
        script += "./turnless " + lines + " & runs=\"$runs $!\"\n";
    script += "wait $runs; touch release; wait\n";
    run_result r = run_program({"sh", "-c", "{\n" + script + "} | ./slow-reader", huecap_exe}, env(), dir.path);
    EXPECT_FALSE(r.timed_out);
    // Each line whole, and each writer's in order.
    std::map<std::string, int> next;
    size_t count = 0;
    std::string broken;
    for (size_t at = 0; at < r.out.size();) {
        size_t nl = r.out.find('\n', at);
        if (nl == std::string::npos)
            nl = r.out.size();
        std::string line = r.out.substr(at, nl - at);
        at = nl + 1;
        count++;
        size_t space = line.find(' ', 4);
        std::string run = line.compare(0, 4, "run ") == 0 && space != std::string::npos ? line.substr(4, space - 4) : "";
        int k = ++next[run];
        size_t x = run == "0" ? 40 : (size_t)c.width;
        if (run.empty() || line != "run " + run + " line " + std::to_string(k) + " " + std::string(x, 'x'))
            broken += (line.size() > 80 ? line.substr(0, 80) + "..." : line) + "\n";
    }
    EXPECT_EQ(count, (size_t)(c.runs + c.turnless) * (size_t)c.lines);
    EXPECT_EQ(broken.substr(0, 2000), "");
}

INSTANTIATE_TEST_SUITE_P(
    Live, OnePipe,
    testing::Values(crowd_case{"ShortLines", 8, 20000, 40, false, false},
                    crowd_case{"LinesLongerThanPipeBuf", 4, 150, 10000, true, false},
                    crowd_case{"BesideAWriterThatTakesNoTurns", 4, 10000, 40, true, true}),
    [](const testing::TestParamInfo<crowd_case> &param) { return std::string(param.param.name); });

TEST_F(Live, LongRunAloneOnAPipeJoinedByOthersKeepsTheirBlocksWhole)
{
    // The first is a long run alone on the pipe, whose lines go on
    // without a copy, until four more come; what each of them held goes
    // out as one block.
    write_file(dir / "writer",
               "#!/usr/bin/perl\nmy $d = '';\n"
               "$d .= \"run $ARGV[0] line $_ \" . ('x' x 40) . \"\\n\" for 1 .. ($ARGV[1] || 20000);\n"
               "for (my $i = 0; $i < length $d; $i += 3001) { syswrite(STDOUT, substr($d, $i, 3001)); }\n",
               0755);
    write_file(dir / "slow-reader",
               "#!/usr/bin/perl\nmy $n = 0;\nwhile (sysread(STDIN, my $b, 4096)) {\n"
               "  print $b; select(undef, undef, undef, 0.001) if ++$n % 16 == 0;\n}\n",
               0755);
    const std::string runs =
        "\"$0\" ./writer 0 300000 & sleep 0.1; for i in 1 2 3 4; do \"$0\" ./writer $i & done; wait";
    run_result r = run_program({"sh", "-c", "{ " + runs + "; } | ./slow-reader", huecap_exe}, env(), dir.path);
    EXPECT_FALSE(r.timed_out);
    size_t lines = 0, broken = 0;
    const std::string tail = " " + std::string(40, 'x');
    for (size_t at = 0; at < r.out.size();) {
        size_t nl = r.out.find('\n', at);
        if (nl == std::string::npos)
            nl = r.out.size();
        std::string line = r.out.substr(at, nl - at);
        lines++;
        if (line.compare(0, 4, "run ") != 0 || line.size() < tail.size() ||
            line.compare(line.size() - tail.size(), tail.size(), tail) != 0 ||
            line.find("run ", 1) != std::string::npos)
            broken++;
        at = nl + 1;
    }
    EXPECT_EQ(lines, 380000u);
    EXPECT_EQ(broken, 0u);
    // What a run that came later held goes out as one block: its first
    // 10,000 lines (620 KB, within the hold's limit) with none of
    // another run's among them.
    for (char run = '1'; run <= '4'; run++) {
        size_t first = r.out.find(std::string("run ") + run + " line 1 ");
        size_t end = r.out.find(std::string("run ") + run + " line 10000 ");
        ASSERT_NE(end, std::string::npos);
        std::string block = r.out.substr(first, end - first);
        EXPECT_EQ(block.find("run 0 "), std::string::npos) << "run " << run;
    }
}

TEST_F(Live, LongRunAloneOnAPipeKeepsEveryByte)
{
    // Megabytes in pieces of every size, the most of them lines that go on
    // unchanged from pipe to pipe, among them lines with a tab or a CR LF,
    // lines longer than a look at the pipe, and a last line without end.
    write_file(dir / "writer",
               "#!/usr/bin/perl\nmy $d = '';\n"
               "for my $i (1 .. 60000) {\n"
               "  $d .= $i % 500 == 0 ? \"tab\\there $i\\n\" : $i % 700 == 0 ? \"crlf $i\\r\\n\"\n"
               "      : $i % 9000 == 0 ? ('y' x 300000) . \"\\n\" : \"plain line $i \" . ('x' x ($i % 90)) . \"\\n\";\n"
               "}\n$d .= 'last without end';\n"
               "for (my ($i, $k) = (0, 0); $i < length $d; $k++) {\n"
               "  my $n = 1 + ($k * 7919) % 200000; syswrite(STDOUT, substr($d, $i, $n)); $i += $n;\n"
               "  select(undef, undef, undef, 0.002) if $k % 50 == 0;\n}\n",
               0755);
    run_result r = run_program({"sh", "-c", "\"$0\" ./writer | cat", huecap_exe}, env(), dir.path);
    std::string expected;
    for (int i = 1; i <= 60000; i++)
        expected += i % 500 == 0   ? "tab here " + std::to_string(i) + "\n"
                    : i % 700 == 0 ? "crlf " + std::to_string(i) + "\n"
                    : i % 9000 == 0
                        ? std::string(300000, 'y') + "\n"
                        : "plain line " + std::to_string(i) + " " + std::string(i % 90, 'x') + "\n";
    expected += "last without end\n";
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == expected) << r.out.size() << " bytes, not " << expected.size();
}

TEST_F(Live, SlowReaderGetsEveryLineColouredWhole)
{
    // Lines wait in the pipe while the reader is slow: none of them is an
    // open line that the compiler left unfinished.
    std::string errors, expected;
    for (int i = 0; i < 6000; i++) {
        std::string line = "a.c:" + std::to_string(i) + ":1: error: expected ';' before '}' token";
        errors += line + "\n";
        expected += "\033[91m" + line + "\033[0m\n";
    }
    write_file(dir / "errors", errors);
    write_file(dir / "slow-reader",
               "#!/usr/bin/perl\nwhile (sysread(STDIN, my $b, 4096)) {\n"
               "  print $b; select(undef, undef, undef, 0.02);\n}\n",
               0755);
    run_result r = run_program({"sh", "-c", "\"$0\" cat errors | ./slow-reader", huecap_exe},
                               env({"CLICOLOR_FORCE=1"}), dir.path);
    EXPECT_TRUE(r.out == expected) << r.out.size() << " bytes, not " << expected.size();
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
}

// Whether process pid is gone, or a zombie that nobody waits for.
bool gone(const std::string &pid)
{
    if (kill(atoi(pid.c_str()), 0) != 0)
        return true;
    run_result ps = run_program({"ps", "-o", "stat=", "-p", pid});
    return ps.out.empty() || ps.out[0] == 'Z';
}

bool gone_within_seconds(const std::string &pid, int seconds)
{
    for (int i = 0; i < seconds * 100; i++) {
        if (gone(pid))
            return true;
        usleep(10000);
    }
    return false;
}

TEST_F(Live, SlowReaderHoldsTheCompilerBack)
{
    // The compiler writes without end, noting how much got through; the
    // reader takes nothing for a second, then goes. A pipe stops a writer
    // at its size, and huecap must not read on into memory either.
    write_file(dir / "writer",
               "#!/usr/bin/perl\n$| = 1; my $b = 'w' x 4095 . \"\\n\"; my $n = 0;\n"
               "while (1) { syswrite(STDOUT, $b) or exit 1; $n += 4096;\n"
               "  open(my $f, '>', 'written.new'); print $f $n; close $f; rename 'written.new', 'written'; }\n",
               0755);
    run_result r = run_program({"sh", "-c", "\"$0\" ./writer | sleep 1", huecap_exe}, env(), dir.path);
    EXPECT_FALSE(r.timed_out);
    long written = atol(read_file(dir / "written").c_str());
    EXPECT_GT(written, 0);
    EXPECT_LT(written, 4L * 1024 * 1024);
}

TEST_F(Live, ReaderGoingAwayStopsEveryWriter)
{
    // Each compiler writes for ever unless stopped, and notes how it
    // ended; one leaves a writer of its own behind.
    const struct {
        const char *name, *compiler, *reader, *read, *ended;
    } cases[] = {
        {"the compiler", "yes\necho $? > ended\n", "head -1", "y\n", "141\n"},
        {"the compiler, SIGPIPE ignored", "trap '' PIPE\nyes 2>/dev/null\necho $? > ended\n", "head -1",
         "y\n", "1\n"},
        {"a writer in the background",
         "sh -c 'echo $$ > inner; while :; do echo x; done' &\nwait $!\necho $? > ended\n", "head -c 2",
         "x\n", "141\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        unlink((dir / "ended").c_str());
        unlink((dir / "inner").c_str());
        write_file(dir / "compiler", std::string("#!/bin/bash\n") + c.compiler, 0755);
        run_result r = run_program(
            {"bash", "-c", "\"$0\" ./compiler | " + std::string(c.reader) + "; echo \"${PIPESTATUS[0]}\"",
             huecap_exe},
            env(), dir.path);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.out, std::string(c.read) + "141\n");
        EXPECT_EQ(read_file(dir / "ended"), c.ended);
        if (file_exists(dir / "inner")) {
            std::string inner = read_file(dir / "inner");
            inner.pop_back();
            EXPECT_TRUE(gone_within_seconds(inner, 5));
        }
    }
}

TEST_F(Live, HuecapKilledStopsTheCompiler)
{
    write_file(dir / "compiler", "#!/bin/sh\necho $$ > pid\nwhile :; do echo x; sleep 0.01; done\n", 0755);
    started_program p = start_program({huecap_exe, "./compiler"}, env(), dir.path);
    ASSERT_TRUE(wait_for_file(dir / "pid"));
    usleep(100000);
    kill(p.pid, SIGKILL);
    std::string pid = read_file(dir / "pid");
    pid.pop_back();
    EXPECT_TRUE(gone_within_seconds(pid, 5));
    finish_program(p);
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
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    pid_t pid = start_writing_into({huecap_exe, "cat", dir / "content"}, fds[1]);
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

TEST_F(Live, ReaderThatStopsReadingCostsNoTime)
{
    // The reader takes a byte and then nothing for a second, while a line
    // not ended yet waits to be shown; then the compiler leaves a line
    // open for a second more. huecap must sleep as the compiler does, not
    // look again and again.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    pid_t pid = start_writing_into(
        {huecap_exe, "sh", "-c", "yes 'foo.c:1: warning: x' | head -c 3000000; printf open; sleep 1"},
        fds[1]);
    close(fds[1]);
    char buf[65536];
    ASSERT_EQ(read(fds[0], buf, 1), 1);
    sleep(1);
    while (read(fds[0], buf, sizeof buf) > 0)
        ;
    close(fds[0]);
    int status;
    struct rusage used;
    ASSERT_EQ(wait4(pid, &status, 0, &used), pid);
    kill(-pid, SIGKILL);
    double seconds = used.ru_utime.tv_sec + used.ru_stime.tv_sec +
                     (used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
    // Asleep it takes a few hundredths; looking again and again, two
    // seconds, or one where only a single wait spins.
    EXPECT_LT(seconds, 0.4);
}

}  // namespace
