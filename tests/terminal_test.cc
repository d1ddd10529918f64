// The coloured replay, read back through a pseudo-terminal exactly as a
// terminal would receive it.
#include <gtest/gtest.h>

#include <random>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "support.h"

namespace {

// huecap ends a line with "\n"; the terminal's own line discipline turns
// it into "\r\n".
const std::string end = "\r\n";
const std::string reset = "\033[0m";

struct Terminal : testing::Test {
    temp_dir dir;
    run_result huecap(std::vector<std::string> args, env_changes env = {},
                      const std::string &ready = "", const std::string &keys = "")
    {
        args.insert(args.begin(), huecap_exe);
        env.insert(env.begin(), "TERM=xterm");
        return run_in_terminal(args, kept_in(dir, env), dir.path, ready, keys);
    }
    run_result replay(const std::string &content)
    {
        write_file(dir / "content", content);
        return huecap({"cat", dir / "content"});
    }
};

TEST_F(Terminal, EachKindInItsColour)
{
    struct {
        std::string line;
        std::string shown;
    } cases[] = {
        {"foo.c:12: warning: implicit declaration", "\033[93mfoo.c:12: warning: implicit declaration" + reset},
        {"foo.c:12:5: error: expected ;", "\033[91mfoo.c:12:5: error: expected ;" + reset},
        {"foo.c: In function main:", "\033[36mfoo.c: In function main:" + reset},
        {"make[1]: Entering directory /src", "\033[94mmake[1]: Entering directory /src" + reset},
        {"foo.cc:12:7:   required from here", "\033[36mfoo.cc:12:7:   required from here" + reset},
        {"collect2: error: ld returned 1 exit status",
         "\033[91mcollect2: error: ld returned 1 exit status" + reset},
        // The compiler's own colours, after a line of ours and before one.
        {"\033[01m\033[Kfoo.c:1:1:\033[m\033[K \033[01;31m\033[Kerror: \033[m\033[Kx",
         "\033[01m\033[Kfoo.c:1:1:\033[m\033[K \033[01;31m\033[Kerror: \033[m\033[Kx"},
        {"make: *** [foo.o] Error 1", "make: *** [foo.o] Error 1"},
        {"plain\twith tab", "plain with tab"},
        {"", ""},
    };
    std::string content, expected;
    for (const auto &c : cases) {
        content += c.line + "\n";
        expected += c.shown + end;
    }
    run_result r = replay(content);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected);
}

TEST_F(Terminal, LinesComeWholeWhateverTheirBytes)
{
    std::string line = "foo.o:1: " + std::string(5000, 'u') + " warning: at the end";
    std::string bytes("a\0b\x01\xff\xc3(", 8);
    run_result r = replay(line + "\r\n" + bytes + "\nlast without end");
    EXPECT_EQ(r.out, "\033[93m" + line + reset + end + bytes + end + "last without end" + end);
}

TEST_F(Terminal, ColourConventionsOfTheEnvironment)
{
    write_file(dir / "content", "foo.c:1: error: e\n");
    const std::string coloured = "\033[91mfoo.c:1: error: e" + reset + end;
    const std::string plain = "foo.c:1: error: e" + end;
    EXPECT_EQ(huecap({"cat", "content"}, {"NO_COLOR=1"}).out, plain);
    EXPECT_EQ(huecap({"cat", "content"}, {"TERM=dumb"}).out, plain);
    EXPECT_EQ(huecap({"cat", "content"}, {"TERM"}).out, plain);
    EXPECT_EQ(huecap({"cat", "content"}, {"NO_COLOR="}).out, coloured);
    // Forced colour through a pipe: the line ends are huecap's own, with no
    // carriage return for a log to keep.
    run_result piped = run_program({huecap_exe, "cat", dir / "content"},
                                   {"CLICOLOR_FORCE=1"});
    EXPECT_EQ(piped.out, "\033[91mfoo.c:1: error: e" + reset + "\n");
    piped = run_program({huecap_exe, "cat", dir / "content"},
                        {"CLICOLOR_FORCE=1", "NO_COLOR=1"});
    EXPECT_EQ(piped.out, "foo.c:1: error: e\n");
}

TEST_F(Terminal, RealGccIsColouredByKind)
{
    run_result r = huecap({"gcc", "-Wall", "-c", "-o", "/dev/null",
                           std::string(FIXTURES_DIR) + "/faulty.c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\033[36m"), std::string::npos) << r.out;  // In function
    EXPECT_NE(r.out.find("\033[93m"), std::string::npos) << r.out;  // unused variable
    EXPECT_NE(r.out.find("\033[91m"), std::string::npos) << r.out;  // expected ';'
}

TEST_F(Terminal, GccsOwnColoursComeAsGccWroteThem)
{
    std::vector<std::string> gcc = {"gcc", "-fdiagnostics-color=always", "-Wall", "-c", "-o",
                                    "/dev/null", std::string(FIXTURES_DIR) + "/faulty.c"};
    std::vector<std::string> direct = gcc;
    direct.insert(direct.begin(), {"sh", "-c", "exec \"$@\" 2>&1", "sh"});
    std::string expected;
    for (char c : run_program(direct).out)
        expected += c == '\n' ? end : std::string(1, c);
    ASSERT_NE(expected.find("\033["), std::string::npos) << expected;
    run_result r = huecap(gcc);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, expected);
}

TEST_F(Terminal, CtrlCStopsTheCompilerButNotTheReplay)
{
    std::string ready = dir / "ready";
    write_file(dir / "compiler",
               "#!/bin/sh\necho before; touch " + ready + "; sleep 30; echo after\n", 0755);
    run_result r = huecap({"./compiler"}, {}, ready, "\003");
    EXPECT_EQ(r.status, 130);
    EXPECT_NE(r.out.find("before" + end), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("after"), std::string::npos) << r.out;
}

TEST_F(Terminal, CtrlCOnAFloodEndsSoon)
{
    // A flood of errors, faster than the terminal is read: after Ctrl-C
    // only the little that huecap and the pipe hold is still shown.
    write_file(dir / "compiler",
               "#!/bin/sh\ntouch ready\nexec yes 'foo.c:1: error: the same error again and again'\n", 0755);
    terminal_session t({huecap_exe, "./compiler"}, kept_in(dir, {"TERM=xterm"}), dir.path);
    ASSERT_TRUE(t.wait_for("again and again"));
    usleep(300000);
    t.type("\003");
    size_t typed = t.out.size();
    run_result r = t.finish();
    EXPECT_EQ(r.status, 130);
    EXPECT_LT(r.out.size() - typed, 4u * 1024 * 1024);
}

// The colour the terminal is left in after text: the last SGR sequence.
std::string last_sgr(const std::string &text);

TEST_F(Terminal, SecondCtrlCEndsAtOnce)
{
    // The compiler takes no notice of Ctrl-C (nor of the hang-up when
    // huecap leaves the terminal) and writes on: a second one ends huecap
    // all the same, by SIGINT and in the terminal's own colours, while the
    // compiler still runs.
    write_file(dir / "line", "foo.c:1: warning: " + std::string(20000, 'w') + "\n");
    write_file(dir / "compiler",
               "#!/bin/sh\ntrap '' INT HUP\necho $$ > pid\nwhile :; do cat line; done\n", 0755);
    terminal_session t({huecap_exe, "./compiler"}, kept_in(dir, {"TERM=xterm"}), dir.path);
    ASSERT_TRUE(t.wait_for("\033[93mfoo.c:1: warning: "));
    t.type("\003");
    usleep(200000);  // two apart, as a user types them
    t.type("\003");
    int status = 0;
    bool ended = false;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!ended && std::chrono::steady_clock::now() < give_up) {
        ended = waitpid(t.pid, &status, WNOHANG) == t.pid;
        t.read_some(10);
    }
    ASSERT_TRUE(ended) << "huecap still runs 3 s after the second Ctrl-C";
    int compiler = atoi(read_file(dir / "pid").c_str());
    EXPECT_EQ(kill(compiler, 0), 0) << "the compiler ended, so the test shows nothing";
    t.pid = -1;
    kill(compiler, SIGKILL);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    while (t.read_some(50))
        ;
    EXPECT_EQ(last_sgr(t.out), "\033[0m");
}

TEST_F(Terminal, CompilersOwnColoursStayAsTheyCameWithKindsOfOnesOwn)
{
    write_file(dir / "huecap.cfg", "[kinds]\nwarning = unused\n");
    const std::string coloured = "a.c:3:21: \033[01;35m\033[Kwarning: \033[m\033[Kunused variable";
    write_file(dir / "content", coloured + "\nb.c:1: unused\n");
    run_result r = run_program({huecap_exe, "cat", "content"}, kept_in(dir, {"CLICOLOR_FORCE=1"}),
                               dir.path);
    EXPECT_EQ(r.out, coloured + "\n\033[93mb.c:1: unused" + reset + "\n");
}

TEST_F(Terminal, SlowPatternsOfOnesOwnAreGivenUpOnInTime)
{
    // A cloned repository's pattern on lines that keep the matcher busy
    // for a millisecond or more each: once they have cost more than lines
    // may, the patterns are tried no more, the run says so, and the
    // built-in kinds go on.
    write_file(dir / "huecap.cfg", "[kinds]\nerror = a[ab]{190}\nnote = ^W \n");
    std::mt19937 random(7);
    std::string line = "W " + std::string(1000, 'a'), lines = line + "\n";
    for (int i = 0; i < 20000; i++) {
        std::string other(1000, 'b');
        for (size_t k = 1; k < other.size(); k++)
            other[k] = "ab"[random() % 2];
        lines += other + "\n";
    }
    write_file(dir / "content", lines + "W after\nfoo.c:1: warning: w\n");
    run_result r = run_program({huecap_exe, "cat", "content"}, kept_in(dir, {"CLICOLOR_FORCE=1"}),
                               dir.path);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Error: The patterns of [kinds] cost too much on this output; they are tried no more!\n");
    EXPECT_EQ(r.out.substr(0, 5 + line.size()), "\033[91m" + line);
    const std::string last = "\nW after\n\033[93mfoo.c:1: warning: w\033[0m\n";
    ASSERT_GT(r.out.size(), last.size());
    EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last);
}

TEST_F(Terminal, EveryColourNameHasItsOwnEscape)
{
    const struct {
        const char *name, *escape;
    } cases[] = {
        {"black", "\033[30m"}, {"blue", "\033[34m"}, {"green", "\033[32m"}, {"cyan", "\033[36m"},
        {"red", "\033[31m"}, {"magenta", "\033[35m"}, {"brown", "\033[33m"}, {"lightgray", "\033[37m"},
        {"darkgray", "\033[90m"}, {"lightblue", "\033[94m"}, {"lightgreen", "\033[92m"},
        {"lightcyan", "\033[96m"}, {"lightred", "\033[91m"}, {"lightmagenta", "\033[95m"},
        {"yellow", "\033[93m"}, {"white", "\033[97m"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir / "huecap.cfg", std::string("[colours]\nwarning = ") + c.name + "\n");
        run_result r = run_program({huecap_exe, "echo", "foo.c:1: warning: w"},
                                   kept_in(dir, {"CLICOLOR_FORCE=1"}), dir.path);
        EXPECT_EQ(r.out, c.escape + std::string("foo.c:1: warning: w") + reset + "\n");
    }
}

size_t count(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

// The SGR sequences in text, in order.
std::vector<std::string> sgrs(const std::string &text)
{
    std::vector<std::string> found;
    for (size_t at = text.find("\033["); at != std::string::npos; at = text.find("\033[", at + 1)) {
        size_t final = text.find_first_not_of("0123456789;", at + 2);
        if (final != std::string::npos && text[final] == 'm')
            found.push_back(text.substr(at, final + 1 - at));
    }
    return found;
}

// The colour the terminal is left in after text.
std::string last_sgr(const std::string &text)
{
    std::vector<std::string> found = sgrs(text);
    return found.empty() ? "" : found.back();
}

TEST_F(Terminal, CtrlZLeavesTheShellInItsOwnColours)
{
    // Long coloured lines keep huecap writing when Ctrl-Z comes; a
    // terminal read as it comes, and one left unread around the Ctrl-Z,
    // as a slow terminal is, so that bytes still wait in huecap.
    write_file(dir / "line", "foo.c:1: warning: " + std::string(50000, 'w') + "\n");
    write_file(dir / "compiler",
               "#!/bin/sh\ni=0\nwhile [ $i -lt 300 ]; do cat line; i=$((i+1)); done\necho compiled\n",
               0755);
    for (int unread_ms : {0, 500}) {
        SCOPED_TRACE(unread_ms ? "terminal left unread" : "terminal read");
        terminal_session shell({"bash", "--norc", "--noprofile", "-i"},
                               kept_in(dir, {"TERM=xterm", "PS1=$ "}), dir.path);
        shell.type(std::string(huecap_exe) + " ./compiler\n");
        ASSERT_TRUE(shell.wait_for("\033[93mfoo.c:1: warning: "));
        if (unread_ms)
            usleep(100000);  // for what the terminal holds to fill
        shell.type("\032");
        usleep(unread_ms * 1000);
        ASSERT_TRUE(shell.wait_for("Stopped"));
        size_t stopped = shell.out.find("Stopped");
        EXPECT_EQ(last_sgr(shell.out.substr(0, stopped)), "\033[0m") << shell.out.substr(stopped > 300 ? stopped - 300 : 0, 400);
        shell.type("fg\n");
        ASSERT_TRUE(shell.wait_for("compiled\r\n", stopped));
        // The warning scrolled out of view: the recap comes after the output.
        ASSERT_TRUE(shell.wait_for("huecap: 1 warning (299 repeats not counted)", stopped));
        ASSERT_TRUE(shell.wait_for("$ ", shell.out.find("huecap: 1 warning", stopped)));
        // Going on, the line that was cut short gets its colour back first.
        std::vector<std::string> after = sgrs(shell.out.substr(shell.out.find("fg", stopped)));
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after[0], "\033[93m");
        EXPECT_EQ(last_sgr(shell.out.substr(stopped)), "\033[0m");
        shell.type("exit\n");
        run_result r = shell.finish();
        EXPECT_FALSE(r.timed_out);
        // Nothing lost and nothing twice (but the recap's copy, cut short);
        // whole but for the one line the stop may have cut.
        const std::string whole = "\033[93mfoo.c:1: warning: " + std::string(50000, 'w') + "\033[0m\r\n";
        EXPECT_EQ(count(r.out, "foo.c:1: warning: "), 301u);
        EXPECT_GE(count(r.out, whole), 299u);
    }
}

TEST_F(Terminal, CtrlZAfterShortLinesLeavesTheShellInItsOwnColours)
{
    // Ctrl-Z makes the terminal throw away what it took but has not shown.
    // Everything huecap sent ended in the normal colour, but the terminal,
    // left unread, may have shown only part of it, up to the middle of a
    // coloured line; so the reset must go out all the same.
    write_file(dir / "compiler",
               "#!/bin/sh\ni=0\nwhile [ $i -lt 300 ]; do echo foo.c:$i: warning: some text; "
               "i=$((i+1)); done\ntouch ready\nsleep 10\n",
               0755);
    terminal_session shell({"bash", "--norc", "--noprofile", "-i"},
                           kept_in(dir, {"TERM=xterm", "PS1=$ "}), dir.path);
    shell.type(std::string(huecap_exe) + " ./compiler\n");
    ASSERT_TRUE(wait_for_file(dir / "ready"));
    usleep(200000);  // for huecap to send all it has
    shell.type("\032");
    ASSERT_TRUE(shell.wait_for("Stopped"));
    size_t stopped = shell.out.find("Stopped");
    EXPECT_EQ(last_sgr(shell.out.substr(0, stopped)), "\033[0m");
    // A shell with a stopped job asks for exit twice.
    shell.type("kill -9 %1\nexit\nexit\n");
    EXPECT_FALSE(shell.finish().timed_out);
}

TEST_F(Terminal, CtrlZAfterAnEscapeLeftOpenSendsNothingTwice)
{
    // The compiler leaves a string sequence open; huecap's own colours,
    // which a terminal takes as ending it, come next. Stopped and taken
    // up again, huecap sends no line a second time.
    for (const char *escape : {"\\033]0;t", "x\\033Py"}) {
        SCOPED_TRACE(escape);
        unlink((dir / "ready").c_str());
        unlink((dir / "go").c_str());
        write_file(dir / "compiler",
                   std::string("#!/bin/sh\nprintf '") + escape + "\\n'\ni=1\n"
                   "while [ $i -le 100 ]; do echo \"make[1]: line $i\"; i=$((i+1)); done\n"
                   "touch ready\nwhile [ ! -e go ]; do sleep 0.05; done\necho compiled\n",
                   0755);
        terminal_session shell({"bash", "--norc", "--noprofile", "-i"},
                               kept_in(dir, {"TERM=xterm", "PS1=$ "}), dir.path);
        shell.type(std::string(huecap_exe) + " ./compiler\n");
        ASSERT_TRUE(shell.wait_for("line 100\033[0m\r\n"));
        ASSERT_TRUE(wait_for_file(dir / "ready"));
        shell.type("\032");
        ASSERT_TRUE(shell.wait_for("Stopped"));
        size_t stopped = shell.out.find("Stopped");
        shell.type("fg\n");
        write_file(dir / "go", "");
        ASSERT_TRUE(shell.wait_for("compiled\r\n", stopped));
        ASSERT_TRUE(shell.wait_for("$ ", shell.out.find("compiled", stopped)));
        shell.type("exit\n");
        run_result r = shell.finish();
        EXPECT_FALSE(r.timed_out);
        for (const char *line : {"line 1\033", "line 50\033", "line 100\033"})
            EXPECT_EQ(count(r.out, line), 1u) << line << "\n" << r.out;
    }
}

TEST_F(Terminal, BackgroundJobUnderTostopStopsAtItsFirstWrite)
{
    // As any program of a background job that writes to the terminal:
    // stopped until fg, and then all it has comes.
    write_file(dir / "compiler", "#!/bin/sh\necho foo.c:1: warning: late\n", 0755);
    terminal_session shell({"bash", "--norc", "--noprofile", "-i"},
                           kept_in(dir, {"TERM=xterm", "PS1=$ "}), dir.path);
    shell.type("set -b; stty tostop\n" + std::string(huecap_exe) + " ./compiler &\n");
    ASSERT_TRUE(shell.wait_for("Stopped"));
    size_t stopped = shell.out.find("Stopped");
    EXPECT_EQ(shell.out.find("late"), std::string::npos);
    shell.type("fg\n");
    ASSERT_TRUE(shell.wait_for("foo.c:1: warning: late", stopped));
    shell.type("exit\n");
    EXPECT_FALSE(shell.finish().timed_out);
}

TEST_F(Terminal, CtrlZStopsAJobWhoseReaderStopsToo)
{
    // The reader stops with huecap and takes nothing more: huecap must
    // stop all the same, and go on after fg.
    terminal_session shell({"bash", "--norc", "--noprofile", "-i"},
                           kept_in(dir, {"TERM=xterm", "PS1=$ "}), dir.path);
    shell.type(std::string(huecap_exe) + " yes | (sleep 0.5; head -c 300000 > /dev/null; sleep 30)\n");
    usleep(1000000);
    shell.type("\032");
    ASSERT_TRUE(shell.wait_for("Stopped"));
    size_t stopped = shell.out.size();
    shell.type("fg\n");
    shell.wait_for("yes", stopped);
    shell.type("\003");
    shell.type("echo done $?\n");
    ASSERT_TRUE(shell.wait_for("done 130", stopped));
    shell.type("exit\n");
    EXPECT_FALSE(shell.finish().timed_out);
}

}  // namespace
