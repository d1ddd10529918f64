// Signals, limits and many runs at once: the compiler's output and status
// as without huecap.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support.h"

namespace {

struct Faults : testing::Test {
    temp_dir dir;
    env_changes env() { return kept_in(dir); }
};

const struct {
    int sig;
    const char *name;
} passed_on[] = {{SIGTERM, "TERM"}, {SIGHUP, "HUP"}, {SIGQUIT, "QUIT"}, {SIGINT, "INT"}};

TEST_F(Faults, SignalToHuecapReachesTheCompilerAndEndsHuecapByIt)
{
    // SIGINT too, when it comes from kill to huecap alone and not from the
    // terminal to the whole group.
    for (const auto &s : passed_on) {
        int sig = s.sig;
        std::string name = s.name;
        SCOPED_TRACE(name);
        std::string ready = dir / "ready";
        unlink(ready.c_str());
        // What it writes before and after the signal must all be replayed.
        write_file(dir / "compiler",
                   "#!/bin/sh\ntrap 'echo got " + name + "; sleep 0.1; echo after; exit 1' " + name +
                       "\necho working\ntouch " + ready + "\nwhile :; do sleep 0.05; done\n",
                   0755);
        started_program p = start_program({"sh", "-c", "ulimit -c 0; exec \"$0\" ./compiler", huecap_exe},
                                          env(), dir.path);
        ASSERT_TRUE(wait_for_file(ready));
        kill(p.pid, sig);
        run_result r = finish_program(p);
        EXPECT_EQ(r.signal, sig);
        EXPECT_EQ(r.out, "working\ngot " + name + "\nafter\n");
    }
}

TEST_F(Faults, CrashOfTheCompilerIsToldAsWithoutHuecap)
{
    // bash tells of a program a signal ended; huecap ends by the same
    // signal, and leaves no core of its own where cores are written.
    write_file(dir / "crash", "#!/bin/sh\nulimit -c 0\necho x\nkill -\"$1\" $$\n", 0755);
    const struct {
        const char *script;
        std::string out, told;
    } cases[] = {
        {"ulimit -c unlimited 2>/dev/null; \"$0\" ./crash SEGV; echo $?", "x\n139\n", "Segmentation fault"},
        {"ulimit -c unlimited 2>/dev/null; \"$0\" ./crash QUIT; echo $?", "x\n131\n", "Quit"},
        {"\"$0\" ./crash USR1; echo $?", "x\n138\n", "User defined signal 1"},
        // Ignored by huecap's caller, so huecap cannot end by it: the
        // status alone says it.
        {"trap '' TERM; \"$0\" perl -e '$| = 1; print \"x\\n\"; $SIG{TERM} = \"DEFAULT\"; kill \"TERM\", $$'; echo $?",
         "x\n143\n", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        run_result r = run_program({"bash", "-c", c.script, huecap_exe}, env(), dir.path);
        EXPECT_EQ(r.out, c.out);
        if (c.told.empty())
            EXPECT_EQ(r.err, "");
        else
            EXPECT_NE(r.err.find(c.told), std::string::npos) << r.err;
        EXPECT_FALSE(file_exists(dir / "core"));
    }
}

TEST_F(Faults, CompilerGetsOneSigintWhereverItCameFrom)
{
    // kill to huecap alone: huecap passes it on. Ctrl-C on the terminal:
    // the compiler has it from the terminal, and must not get it twice.
    // Perl's unsafe signals run the handler for each signal, where its
    // usual ones run it once for all that came since.
    write_file(dir / "compiler",
               "#!/usr/bin/perl\nuse Time::HiRes 'sleep';\nmy $got = 0;\n$SIG{INT} = sub { $got++ };\n"
               "open(my $f, '>', 'ready'); close $f;\nsleep 0.02 until $got;\nsleep 0.3;\n"
               "print \"got $got\\n\";\nexit 0;\n",
               0755);
    env_changes each_signal = kept_in(dir, {"PERL_SIGNALS=unsafe"});
    for (bool from_terminal : {false, true}) {
        SCOPED_TRACE(from_terminal ? "Ctrl-C" : "kill -INT");
        unlink((dir / "ready").c_str());
        run_result r;
        if (from_terminal) {
            terminal_session t({huecap_exe, "./compiler"}, each_signal, dir.path);
            while (!file_exists(dir / "ready") && t.read_some(20))
                ;
            t.type("\003");
            r = t.finish();
        } else {
            started_program p = start_program({huecap_exe, "./compiler"}, each_signal, dir.path);
            ASSERT_TRUE(wait_for_file(dir / "ready"));
            kill(p.pid, SIGINT);
            r = finish_program(p);
        }
        EXPECT_FALSE(r.timed_out);
        EXPECT_NE(r.out.find(from_terminal ? "got 1\r\n" : "got 1\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.status, 130);
    }
}

TEST_F(Faults, SignalsTheCallerIgnoredStayIgnored)
{
    // nohup ignores SIGHUP, a shell's background job SIGINT: a signal to
    // the whole group then ends neither huecap nor the compiler.
    for (const char *name : {"HUP", "INT", "TERM"}) {
        SCOPED_TRACE(name);
        std::string ready = dir / "ready", release = dir / "release";
        unlink(ready.c_str());
        unlink(release.c_str());
        write_file(dir / "compiler",
                   "#!/bin/sh\ntouch " + ready + "\nwhile [ ! -e " + release +
                       " ]; do sleep 0.02; done\necho compiled\n",
                   0755);
        started_program p = start_program(
            {"bash", "-c", std::string("trap '' ") + name + "; exec \"$0\" ./compiler", huecap_exe}, env(),
            dir.path);
        ASSERT_TRUE(wait_for_file(ready));
        kill(-p.pid, name[0] == 'H' ? SIGHUP : name[0] == 'I' ? SIGINT : SIGTERM);
        usleep(100000);
        write_file(release, "");
        run_result r = finish_program(p);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "compiled\n");
    }
}

TEST_F(Faults, ClosedPipeDuringTheReplayLeavesNothingBehind)
{
    std::string lines;
    for (int i = 0; i < 200000; i++)
        lines += "line " + std::to_string(i) + "\n";
    write_file(dir / "log", lines);
    // bash for PIPESTATUS: huecap's own status in the pipeline.
    run_result r = run_program({"bash", "-c", "\"$0\" cat log | head -c 10; echo \" ${PIPESTATUS[0]}\"",
                                huecap_exe},
                               env(), dir.path);
    EXPECT_EQ(r.out, "line 0\nlin 141\n");
}

// The two ends of an output of the kind named: a pipe, a socket or a
// terminal; [0] is the end nobody reads.
void make_output(const std::string &kind, int fds[2])
{
    if (kind == "pipe") {
        ASSERT_EQ(pipe(fds), 0);
    } else if (kind == "socket") {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    } else {
        ASSERT_TRUE(open_terminal(&fds[0], &fds[1]));
    }
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
}

struct stuck_case {
    const char *output;
    int sig;
    const char *signal_name;
    bool alarm_blocked;
};

void PrintTo(const stuck_case &c, std::ostream *out)
{
    *out << c.output << ", SIG" << c.signal_name << (c.alarm_blocked ? ", SIGALRM blocked" : "");
}

struct StuckOutput : Faults, testing::WithParamInterface<stuck_case> {};

// How many bytes wait in the output for its reader.
int queued(int read_end)
{
    int n = 0;
    return ioctl(read_end, FIONREAD, &n) == 0 ? n : -1;
}

TEST_P(StuckOutput, SignalToHuecapIsTaken)
{
    // Nothing reads huecap's output: it waits for room, and must still
    // pass the signal on and end by it, soon after the compiler has. Into
    // a pipe huecap writes without blocking; into a socket or onto a
    // terminal a write blocks, and the signal must cut it short.
    const stuck_case &c = GetParam();
    write_file(dir / "compiler", "#!/bin/sh\ntouch ready\nexec yes\n", 0755);
    // A caller that blocks SIGALRM, whose huecap must still give up.
    write_file(dir / "alarm-blocked",
               "#!/usr/bin/perl\nuse POSIX;\n"
               "sigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGALRM)) or die;\nexec @ARGV or die;\n",
               0755);
    int fds[2];
    make_output(c.output, fds);
    std::vector<std::string> argv = {huecap_exe, "./compiler"};
    if (c.alarm_blocked)
        argv.insert(argv.begin(), "./alarm-blocked");
    pid_t pid = start_writing_into(argv, fds[1], dir.path);
    close(fds[1]);
    ASSERT_TRUE(wait_for_file(dir / "ready"));
    // The output is full once what waits in it stops growing.
    for (int last = -1, now = queued(fds[0]), i = 0; i < 500 && (now <= 0 || now != last); i++) {
        usleep(20000);
        last = now;
        now = queued(fds[0]);
    }
    kill(pid, c.sig);
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 1000 && !ended; i++) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended)
            usleep(10000);
    }
    kill(-pid, SIGKILL);
    if (!ended)
        waitpid(pid, &status, 0);
    close(fds[0]);
    EXPECT_TRUE(ended) << "still running 10 s after the signal";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StuckOutput,
    testing::Values(stuck_case{"pipe", SIGTERM, "TERM", false}, stuck_case{"pipe", SIGHUP, "HUP", false},
                    stuck_case{"pipe", SIGQUIT, "QUIT", false}, stuck_case{"pipe", SIGINT, "INT", false},
                    stuck_case{"socket", SIGTERM, "TERM", false}, stuck_case{"socket", SIGINT, "INT", false},
                    stuck_case{"terminal", SIGTERM, "TERM", false}, stuck_case{"terminal", SIGHUP, "HUP", false},
                    stuck_case{"terminal", SIGTERM, "TERM", true}),
    [](const testing::TestParamInfo<stuck_case> &param) {
        std::string name = std::string(param.param.output) + "_" + param.param.signal_name;
        return param.param.alarm_blocked ? name + "_AlarmBlocked" : name;
    });

TEST_F(Faults, SignalsTheCallerBlockedStayBlocked)
{
    // perl blocks SIGTERM and SIGHUP, then runs huecap: the compiler (bash,
    // which keeps the mask it is given, where dash clears it) starts with
    // them blocked too, and huecap takes neither.
    write_file(dir / "blocked",
               "#!/usr/bin/perl\nuse POSIX;\n"
               "sigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGTERM, SIGHUP)) or die;\nexec @ARGV or die;\n",
               0755);
    write_file(dir / "blocked-here",
               "#!/usr/bin/perl\nuse POSIX;\nmy $m = POSIX::SigSet->new;\n"
               "sigprocmask(SIG_BLOCK, POSIX::SigSet->new, $m) or die;\n"
               "print join(' ', map { $m->ismember($_) ? 1 : 0 } (SIGTERM, SIGHUP, SIGINT, SIGCHLD)), \"\\n\";\n",
               0755);
    write_file(dir / "compiler",
               "#!/bin/bash\n./blocked-here\ntouch ready\nwhile [ ! -e release ]; do sleep 0.02; done\n"
               "echo compiled\n",
               0755);
    std::string direct = run_program({"./blocked", "./blocked-here"}, env(), dir.path).out;
    ASSERT_EQ(direct, "1 1 0 0\n");
    started_program p = start_program({"./blocked", huecap_exe, "./compiler"}, env(), dir.path);
    ASSERT_TRUE(wait_for_file(dir / "ready"));
    kill(p.pid, SIGTERM);
    kill(p.pid, SIGHUP);
    usleep(100000);
    write_file(dir / "release", "");
    run_result r = finish_program(p);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, direct + "compiled\n");
}

TEST_F(Faults, FileSizeLimitOfTheCompilerChangesNothing)
{
    // A limit on the size of the files a compiler writes is no limit on
    // its messages, as without huecap.
    write_file(dir / "compiler",
               "#!/bin/sh\nulimit -f 4\ni=0\nwhile [ $i -lt 5000 ]; do echo line $i; i=$((i+1)); done\n",
               0755);
    run_result r = run_program({huecap_exe, "./compiler"}, env(), dir.path);
    EXPECT_EQ(r.status, 0);
    std::string full;
    for (int i = 0; i < 5000; i++)
        full += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(r.out, full);
}

TEST_F(Faults, ManyRunsAtOnceOnOnePipeKeepTheirBlocksAndStatuses)
{
    // As make -j64 2>&1 | tee would run them: one pipe for all. Each run's
    // two lines, written 0.2 s apart, come together, held while others
    // share the pipe; only a run that found the pipe to itself may have
    // the lines of others between its own.
    write_file(dir / "compiler", "#!/bin/sh\necho start $1\nsleep 0.2\necho end $1 >&2\nexit $(($1 % 7))\n",
               0755);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::vector<pid_t> runs;
    for (int i = 0; i < 64; i++)
        runs.push_back(start_writing_into({huecap_exe, "./compiler", std::to_string(i)}, fds[1], dir.path));
    close(fds[1]);
    std::string out;
    char buf[65536];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, (size_t)n);
    close(fds[0]);
    for (int i = 0; i < 64; i++) {
        int status = 0;
        waitpid(runs[i], &status, 0);
        kill(-runs[i], SIGKILL);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == i % 7) << "run " << i << ": " << status;
    }
    int together = 0;
    size_t written = 0;
    for (int i = 0; i < 64; i++) {
        std::string id = std::to_string(i);
        written += ("start " + id + "\n" + "end " + id + "\n").size();
        size_t start = out.find("start " + id + "\n"), end = out.find("end " + id + "\n");
        ASSERT_NE(start, std::string::npos) << id;
        ASSERT_NE(end, std::string::npos) << id;
        together += end == start + 7 + id.size();
    }
    EXPECT_EQ(out.size(), written);
    EXPECT_GE(together, 63);
}

}  // namespace
