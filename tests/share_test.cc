// Runs that share one output: each held block comes out whole among the
// others', however many writes it takes, and a run that waits for its turn
// at the output, or has it, still takes every signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "support.h"

namespace {

struct Share : testing::Test {
    temp_dir dir;
};

const int runs = 8;

// The lines of run n: about 21 KB, or as many lines as asked of width x's.
std::string block_of(int n, int lines = 300, size_t width = 54)
{
    std::string block;
    for (int k = 1; k <= lines; k++)
        block += "run " + std::to_string(n) + " line " + std::to_string(k) + " " + std::string(width, 'x') + "\n";
    return block;
}

// How many pieces out holds: a piece is the longest stretch of lines of one
// run. Lines that are not a run's, whole and in order, go to broken.
int pieces_of(const std::string &out, std::string *broken, size_t width = 54)
{
    std::map<std::string, int> next;
    std::string last_run;
    int pieces = 0;
    for (size_t at = 0; at < out.size();) {
        size_t nl = out.find('\n', at);
        std::string line = out.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        at = nl == std::string::npos ? out.size() : nl + 1;
        size_t space = line.find(' ', 4);
        std::string run = line.compare(0, 4, "run ") == 0 && space != std::string::npos ? line.substr(4, space - 4) : "";
        int k = ++next[run];
        if (run.empty() || line != "run " + run + " line " + std::to_string(k) + " " + std::string(width, 'x')) {
            *broken += (line.size() > 80 ? line.substr(0, 80) + "..." : line) + "\n";
            continue;
        }
        pieces += run != last_run;
        last_run = run;
    }
    return pieces;
}

TEST_F(Share, BlocksOfParallelRunsComeOutWhole)
{
    // A make -j whose compiles each write a block of 21 KB at once and end
    // together, well past the pipe's 64 KiB in all: their blocks go out at
    // once, each in several writes. All of them start while another run
    // (the anchor) shares the output, so each holds its block; once all
    // have written, the anchor lets them end at one moment, the end of the
    // FIFO they wait on. Either straight into a pipe, or into the pipe of
    // a huecap over make.
    std::string makefile = "all: anchor";
    for (int n = 1; n <= runs; n++)
        makefile += " t" + std::to_string(n);
    makefile += "\nanchor:\n\t$(HUECAP) sh -c 'touch anchored; until [ $$(ls ready.* 2>/dev/null | wc -l) -ge " +
                std::to_string(runs) + " ]; do sleep 0.02; done; sleep 0.2 > go'\n"
                "t%:\n\tuntil [ -e anchored ]; do sleep 0.02; done; $(HUECAP) ./compile $*\n";
    write_file(dir / "Makefile", makefile);
    ASSERT_EQ(mkfifo((dir / "go").c_str(), 0600), 0);
    write_file(dir / "compile",
               "#!/bin/sh\ncat block.$1\ntouch ready.$1\ncat go\n",
               0755);
    std::string all;
    for (int n = 1; n <= runs; n++) {
        write_file(dir / ("block." + std::to_string(n)), block_of(n));
        all += block_of(n);
    }
    const std::string make = "make -s -j" + std::to_string(runs + 1) + " HUECAP=\"$0\"";
    const struct {
        const char *name;
        std::string command;
    } cases[] = {
        {"into a pipe", make + " | cat"},
        {"into the pipe of a huecap over make", "\"$0\" " + make},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        run_program({"sh", "-c", "rm -f anchored ready.*"}, {}, dir.path);
        run_result r = run_program({"sh", "-c", c.command, huecap_exe}, kept_in(dir), dir.path);
        EXPECT_EQ(r.status, 0) << r.err;
        std::string broken;
        EXPECT_EQ(pieces_of(r.out, &broken), runs);
        EXPECT_EQ(broken, "");
        EXPECT_EQ(r.out.size(), all.size());
    }
}

TEST_F(Share, RunsOnASocketTakeTurns)
{
    // Node's child_process and journald hand their children a socket,
    // which cannot be opened again through /proc. Two runs write lines of
    // 100 KB into one socket, while an anchor run shares it; nobody reads
    // until the socket is full, so both have their blocks to write at once.
    const int lines = 8;
    const size_t width = 100000;
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::string all;
    for (int n = 1; n <= 2; n++) {
        write_file(dir / ("block." + std::to_string(n)), block_of(n, lines, width));
        all += block_of(n, lines, width);
    }
    pid_t anchor = start_writing_into(
        {huecap_exe, "-nc", "sh", "-c", "touch anchored; until [ -e release ]; do sleep 0.02; done"}, fds[1],
        dir.path);
    EXPECT_TRUE(wait_for_file(dir / "anchored"));
    pid_t writers[2];
    for (int n = 1; n <= 2; n++)
        writers[n - 1] = start_writing_into({huecap_exe, "-nc", "cat", "block." + std::to_string(n)}, fds[1], dir.path);
    close(fds[1]);
    int queued = 0;
    for (int i = 0; i < 500 && queued < 100000; i++) {
        usleep(10000);
        ioctl(fds[0], FIONREAD, &queued);
    }
    usleep(300000);  // for the second to come to its write too
    write_file(dir / "release", "");
    std::string got;
    char buf[65536];
    pollfd p = {fds[0], POLLIN, 0};
    while (got.size() < all.size() && poll(&p, 1, 10000) > 0) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, (size_t)n);
    }
    for (pid_t pid : {anchor, writers[0], writers[1]}) {
        int status = -1;
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(fds[0]);
    std::string broken;
    EXPECT_EQ(pieces_of(got, &broken, width), 2);
    EXPECT_EQ(broken, "");
    EXPECT_EQ(got.size(), all.size());
}

TEST_F(Share, RunWhoseProcessIdIsTakenCountsItselfPresent)
{
    // Runs in two PID namespaces (containers on one pipe) can have one
    // process id. The test stands for the run of the other namespace: it
    // locks the byte at the new run's id before that run starts, then
    // looks, as a later run would, whether the new run counts itself
    // present.
    int fds[2], go[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(pipe(go), 0);
    const std::string started = dir / "started", release = dir / "release";
    const std::string script = "touch '" + started + "'; until [ -e '" + release + "' ]; do sleep 0.02; done";
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        char c;
        if (read(go[0], &c, 1) != 1)
            _exit(121);
        dup2(fds[1], 1);
        for (int fd : {fds[0], fds[1], go[0], go[1]})
            close(fd);
        execl(huecap_exe, huecap_exe, "-nc", "sh", "-c", script.c_str(), (char *)nullptr);
        _exit(122);
    }
    ASSERT_GT(pid, 0);
    close(go[0]);
    struct flock clash = {};
    clash.l_type = F_WRLCK;
    clash.l_whence = SEEK_SET;
    clash.l_start = pid;
    clash.l_len = 1;
    EXPECT_EQ(fcntl(fds[1], F_SETLK, &clash), 0);
    EXPECT_EQ(write(go[1], "x", 1), 1);
    close(go[1]);
    EXPECT_TRUE(wait_for_file(started));
    // A process is not told of its own locks: what is found is the run's.
    struct flock present = {};
    present.l_type = F_WRLCK;
    present.l_whence = SEEK_SET;
    present.l_start = 1;
    present.l_len = 0;
    EXPECT_EQ(fcntl(fds[1], F_GETLK, &present), 0);
    EXPECT_NE(present.l_type, F_UNLCK) << "the run counts itself alone";
    write_file(release, "");
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(fds[0]);
    close(fds[1]);
}

// A pipe that nobody reads yet, with a run on it that holds its turn: it
// has a block of 200 KB to write, which the pipe's 64 KiB cannot take.
// A second run waits for the turn with a line of its own. The anchor keeps
// the others holding; all three are the test's to end.
struct turn_held {
    int read_end = -1;
    pid_t anchor = -1, holder = -1, waiter = -1;
};

void hold_a_turn(const temp_dir &dir, turn_held *t)
{
    run_program({"sh", "-c", "rm -f anchored waited"}, {}, dir.path);
    write_file(dir / "big", block_of(1) + block_of(2) + block_of(3) + block_of(4) + block_of(5) +
                                block_of(6) + block_of(7) + block_of(8) + block_of(9) + block_of(10));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    t->read_end = fds[0];
    t->anchor = start_writing_into({huecap_exe, "sh", "-c", "touch anchored; exec sleep 60"}, fds[1], dir.path);
    ASSERT_TRUE(wait_for_file(dir / "anchored"));
    t->holder = start_writing_into({huecap_exe, "sh", "-c", "cat big"}, fds[1], dir.path);
    // Full, for writes of whole lines of at most PIPE_BUF bytes.
    int queued = 0;
    for (int i = 0; i < 500 && queued <= 65536 - 4096; i++) {
        usleep(10000);
        ioctl(fds[0], FIONREAD, &queued);
    }
    ASSERT_GT(queued, 65536 - 4096) << "the holder's block did not fill the pipe";
    t->waiter = start_writing_into({huecap_exe, "sh", "-c", "echo waiter; touch waited"}, fds[1], dir.path);
    close(fds[1]);
    ASSERT_TRUE(wait_for_file(dir / "waited"));
    usleep(300000);  // for the waiter to end its hold and wait for the turn
}

// Only ever to a run of the test's: kill(-1, sig) would reach every process.
void signal_run(pid_t pid, int sig)
{
    ASSERT_GT(pid, 0);
    kill(pid, sig);
}

void end_all(turn_held *t)
{
    for (pid_t pid : {t->anchor, t->holder, t->waiter}) {
        if (pid > 0) {
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    if (t->read_end >= 0)
        close(t->read_end);
}

// Waits up to five seconds for pid to stop or end; its status, or -1.
int stopped_or_ended(pid_t pid)
{
    for (int i = 0; i < 500; i++) {
        int status;
        if (waitpid(pid, &status, WNOHANG | WUNTRACED) == pid)
            return status;
        usleep(10000);
    }
    return -1;
}

// All the pipe holds now, and what comes within timeout_ms of the last.
std::string read_for(int fd, int timeout_ms)
{
    std::string got;
    char buf[65536];
    pollfd p = {fd, POLLIN, 0};
    while (poll(&p, 1, timeout_ms) > 0) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, (size_t)n);
    }
    return got;
}

TEST_F(Share, RunWaitingForItsTurnTakesSignals)
{
    const struct {
        int sig;
        bool stops;
    } cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGTSTP, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(strsignal(c.sig));
        turn_held t;
        hold_a_turn(dir, &t);
        if (HasFatalFailure()) {
            end_all(&t);
            return;
        }
        signal_run(t.waiter, c.sig);
        int status = stopped_or_ended(t.waiter);
        if (c.stops) {
            EXPECT_TRUE(status >= 0 && WIFSTOPPED(status)) << status;
        } else {
            EXPECT_TRUE(status >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
            t.waiter = -1;
        }
        // The holder still has its turn.
        EXPECT_EQ(waitpid(t.holder, nullptr, WNOHANG), 0);
        end_all(&t);
    }
}

TEST_F(Share, RunStoppedWithItsTurnGivesItBack)
{
    // Ctrl-Z stops every run of the job, but one stopped alone must not
    // stop the others: the waiting run's line comes while the holder is
    // stopped, and the holder's block goes on once it is continued.
    turn_held t;
    hold_a_turn(dir, &t);
    if (HasFatalFailure()) {
        end_all(&t);
        return;
    }
    signal_run(t.holder, SIGTSTP);
    int status = stopped_or_ended(t.holder);
    EXPECT_TRUE(status >= 0 && WIFSTOPPED(status)) << status;
    std::string got = read_for(t.read_end, 500);
    EXPECT_NE(got.find("\nwaiter\n"), std::string::npos);
    signal_run(t.holder, SIGCONT);
    signal_run(t.anchor, SIGTERM);
    got += read_for(t.read_end, 5000);
    std::string waiter_line = "waiter\n";
    size_t at = got.find(waiter_line);
    ASSERT_NE(at, std::string::npos);
    got.erase(at, waiter_line.size());
    std::string broken;
    EXPECT_EQ(pieces_of(got, &broken), 10);
    EXPECT_EQ(broken, "");
    EXPECT_EQ(waitpid(t.holder, &status, 0), t.holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    t.holder = -1;
    end_all(&t);
}

TEST_F(Share, RunStoppedUnawaresWithItsTurnHoldsNoOneUp)
{
    // SIGSTOP, or SIGTTOU under stty tostop, stops a run without a word:
    // it cannot give its turn back. The waiting run writes without it in
    // the end, and ends.
    turn_held t;
    hold_a_turn(dir, &t);
    if (HasFatalFailure()) {
        end_all(&t);
        return;
    }
    signal_run(t.holder, SIGSTOP);
    std::string got;
    for (int i = 0; i < 30 && got.find("\nwaiter\n") == std::string::npos; i++)
        got += read_for(t.read_end, 500);
    EXPECT_NE(got.find("\nwaiter\n"), std::string::npos) << "the waiting run still waits";
    int status = -1;
    pid_t ended = 0;
    for (int i = 0; i < 500 && ended == 0; i++) {
        ended = waitpid(t.waiter, &status, WNOHANG);
        usleep(10000);
    }
    EXPECT_EQ(ended, t.waiter);
    if (ended == t.waiter) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        t.waiter = -1;
    }
    end_all(&t);
}

}  // namespace

namespace {

TEST(Unseen, RunIntoDevNullWaitsForNoOneElsesLock)
{
    // Anyone can open /dev/null and lock it; a run whose output no one
    // sees must not wait on that.
    int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
#ifdef F_OFD_SETLK
    // A read lock on all of it, as it keeps every write lock off: another
    // copy of this test, in a suite run beside this one, can hold one too.
    struct flock turn = {};
    turn.l_type = F_RDLCK;
    turn.l_whence = SEEK_SET;
    turn.l_start = 0;
    turn.l_len = 0;
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &turn), 0);
#endif
    run_result r = run_program({"timeout", "-k", "1", "10", "sh", "-c", "\"$0\" sh -c 'echo seen' > /dev/null",
                                huecap_exe});
    close(fd);
    EXPECT_EQ(r.status, 0) << "124: it waited for the lock";
}

}  // namespace
