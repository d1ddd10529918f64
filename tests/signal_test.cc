// Signals, full disks and many runs at once: the compiler's output and
// status as without huecap, and nothing left in TMPDIR.
#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support.h"

namespace {

struct Faults : testing::Test {
    temp_dir dir;
    env_changes env() { return kept_in(dir); }
};

TEST_F(Faults, SignalToHuecapReachesTheCompilerAndEndsHuecapByIt)
{
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        std::string name = sig == SIGTERM ? "TERM" : sig == SIGHUP ? "HUP" : "QUIT";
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
        EXPECT_TRUE(captures_left(dir).empty());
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
    EXPECT_TRUE(captures_left(dir).empty());
}

TEST_F(Faults, FullCaptureReplaysWhatWasWritten)
{
    // A file size limit stands in for a full disk: the compiler's writes
    // past it fail (SIGXFSZ ends it), and huecap shows what got through.
    write_file(dir / "compiler",
               "#!/bin/sh\nulimit -f 4\ni=0\nwhile [ $i -lt 5000 ]; do echo line $i; i=$((i+1)); done\n",
               0755);
    run_result r = run_program({huecap_exe, "./compiler"}, env(), dir.path);
    EXPECT_EQ(r.status, 128 + SIGXFSZ);
    EXPECT_EQ(r.signal, 0);
    std::string full;
    for (int i = 0; i < 5000; i++)
        full += "line " + std::to_string(i) + "\n";
    ASSERT_GT(r.out.size(), 1000u);
    ASSERT_LT(r.out.size(), full.size());
    // All that was written, then one line end for a line cut short.
    size_t written = r.out.back() == '\n' && full[r.out.size() - 1] != '\n' ? r.out.size() - 1
                                                                             : r.out.size();
    EXPECT_EQ(r.out.substr(0, written), full.substr(0, written));
    EXPECT_TRUE(captures_left(dir).empty());
}

TEST_F(Faults, ManyRunsAtOnceKeepTheirOwnCaptures)
{
    write_file(dir / "compiler", "#!/bin/sh\necho start $1\nsleep 0.2\necho end $1 >&2\nexit $(($1 % 7))\n",
               0755);
    std::vector<started_program> runs;
    for (int i = 0; i < 64; i++)
        runs.push_back(start_program({huecap_exe, "./compiler", std::to_string(i)}, env(), dir.path));
    for (int i = 0; i < 64; i++) {
        run_result r = finish_program(runs[i]);
        std::string id = std::to_string(i);
        EXPECT_EQ(r.out, "start " + id + "\nend " + id + "\n");
        EXPECT_EQ(r.status, i % 7);
    }
    EXPECT_TRUE(captures_left(dir).empty());
}

}  // namespace
