#include <gtest/gtest.h>

#include <fcntl.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "console.h"

namespace {

TEST(ColourWanted, TableOfTerminalsAndSettings)
{
    const struct {
        int is_terminal;
        const char *term, *no_color, *clicolor_force, *make_termout;
        int wanted;
    } cases[] = {
        {1, "xterm", nullptr, nullptr, nullptr, 1},
        {1, "xterm-256color", "", "", nullptr, 1},
        {0, "xterm", nullptr, nullptr, nullptr, 0},
        {1, "dumb", nullptr, nullptr, nullptr, 0},
        {1, nullptr, nullptr, nullptr, nullptr, 0},
        {1, "", nullptr, nullptr, nullptr, 0},
        {1, "xterm", "1", nullptr, nullptr, 0},
        {1, "xterm", "0", nullptr, nullptr, 0},  // any non-empty value
        {0, nullptr, nullptr, "1", nullptr, 1},
        {1, "dumb", nullptr, "1", nullptr, 1},
        {0, "xterm", "1", "1", nullptr, 0},      // NO_COLOR wins
        {0, "xterm", nullptr, "", nullptr, 0},
        {0, "xterm", nullptr, "0", nullptr, 0},
        {1, "xterm", nullptr, "0", nullptr, 1},  // then as if unset
        // make -O: a file now, make's terminal later.
        {0, "xterm", nullptr, nullptr, "/dev/pts/3", 1},
        {0, "xterm", nullptr, nullptr, "", 0},
        {0, "xterm", "1", nullptr, "/dev/pts/3", 0},
        {0, "dumb", nullptr, nullptr, "/dev/pts/3", 0},
        {0, nullptr, nullptr, nullptr, "/dev/pts/3", 0},
        {0, "xterm", nullptr, "0", "/dev/pts/3", 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(colour_wanted(c.is_terminal, c.term, c.no_color, c.clicolor_force, c.make_termout),
                  c.wanted)
            << "tty " << c.is_terminal << " TERM " << (c.term ? c.term : "(unset)") << " NO_COLOR "
            << (c.no_color ? c.no_color : "(unset)") << " CLICOLOR_FORCE "
            << (c.clicolor_force ? c.clicolor_force : "(unset)") << " MAKE_TERMOUT "
            << (c.make_termout ? c.make_termout : "(unset)");
    }
}

// The console on a pipe of the test's, as huecap's own description of
// a pipe is: never blocking, whole lines, no other run to take turns with.
class ConsoleOnPipe : public testing::Test {
protected:
    int fds[2] = {-1, -1};
    output_t output;
    sigset_t none;
    void SetUp() override
    {
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
        ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
        memset(&output, 0, sizeof output);
        output.fd = fds[1];
        output.whole_lines = 1;
        output.lock_fd = -1;
        output.shown = 1;
        sigemptyset(&none);
        console_open(&output, &none);
    }
    void TearDown() override
    {
        console_close();
        close(fds[0]);
        close(fds[1]);
    }
    // All the pipe holds.
    std::string sent()
    {
        std::string got;
        char buffer[4096];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
            got.append(buffer, (size_t)n);
        return got;
    }
};

TEST_F(ConsoleOnPipe, ColourChangesAsSequences)
{
    const struct {
        const char *what;
        std::function<void()> write;
        const char *expected;
    } cases[] = {
        {"foreground", [] { textcolor(LIGHTRED); cputs("x"); }, "\033[91mx"},
        {"dark foreground", [] { textcolor(BLUE); cputs("x"); }, "\033[34mx"},
        {"back to normal",
         [] {
             textcolor(CYAN);
             cputs("x");
             textattr(NORMAL_ATTRIBUTE);
             cputs("\n");
         },
         "\033[36mx\033[0m\n"},
        {"the same twice", [] { textcolor(YELLOW); textcolor(YELLOW); cputs("x"); }, "\033[93mx"},
        {"only what changes", [] { textcolor(YELLOW); textcolor(GREEN); cputs("x"); },
         "\033[93m\033[32m"
         "x"},
        {"background", [] { textattr(BLUE << 4 | WHITE); cputs("x"); }, "\033[97m\033[44mx"},
        {"black background",
         [] {
             textattr(RED << 4 | WHITE);
             textattr(BROWN);
             cputs("x");
         },
         "\033[97m\033[41m\033[33m\033[40mx"},
        {"background dropped",
         [] {
             textattr(RED << 4 | WHITE);
             textattr(NORMAL_ATTRIBUTE);
             textcolor(BROWN);
             cputs("x");
         },
         "\033[97m\033[41m\033[0m\033[33mx"},
        {"out of the palette", [] { textcolor(16); textcolor(-2); cputs("x"); }, "x"},
        {"normal at the start", [] { textattr(NORMAL_ATTRIBUTE); cputs("x"); }, "x"},
    };
    for (const auto &c : cases) {
        c.write();
        console_flush(-1);
        EXPECT_EQ(sent(), c.expected) << c.what;
        EXPECT_EQ(console_pending(), 0u) << c.what;
        console_close();
        console_open(&output, &none);
    }
}

TEST_F(ConsoleOnPipe, BytesWaitUntilSent)
{
    cwrite("ab\0c\n", 5);
    EXPECT_EQ(console_pending(), 5u);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(console_send(0), 5);
    EXPECT_EQ(sent(), std::string("ab\0c\n", 5));
    EXPECT_EQ(console_error(), 0);
}

// A stop leaves the terminal's own colours behind, and puts nothing but
// them out again: a string the compiler left open ends at huecap's own
// sequence, so the lines after it are not inside it.
TEST_F(ConsoleOnPipe, StopAfterAStringLeftOpenSendsNothingAgain)
{
    cwrite("\033]0;t", 5);
    textcolor(LIGHTRED);
    cputs("a.c:1:1: error: x");
    textattr(NORMAL_ATTRIBUTE);
    cputs("\nlater line\n");
    console_flush(-1);
    EXPECT_EQ(sent(), "\033]0;t\033[91ma.c:1:1: error: x\033[0m\nlater line\n");
    console_suspend();
    console_resume();
    console_flush(-1);
    EXPECT_EQ(sent(), "\033[0m");
}

// Stopped in the middle of a colour, the colour goes out again after the
// stop, in front of what still waits.
TEST_F(ConsoleOnPipe, StopInAColourPutsItBack)
{
    textcolor(YELLOW);
    cputs("warning");
    console_flush(-1);
    EXPECT_EQ(sent(), "\033[93mwarning");
    console_suspend();
    EXPECT_EQ(sent(), "\033[0m");
    cputs(" goes on\n");
    console_resume();
    console_flush(-1);
    EXPECT_EQ(sent(), "\033[93m goes on\n");
}

// A write that fails ends all writing: what follows is dropped, and the
// error stays.
TEST_F(ConsoleOnPipe, AReaderGoneEndsTheWriting)
{
    close(fds[0]);
    fds[0] = -1;
    signal(SIGPIPE, SIG_IGN);
    cputs("lost\n");
    EXPECT_EQ(console_send(0), -1);
    EXPECT_EQ(console_error(), EPIPE);
    cputs("dropped\n");
    EXPECT_EQ(console_pending(), 0u);
}


// What a stop (Ctrl-Z) and the resume that follows write after the bytes
// sent, in pieces, each sent whole before the next: the reset for what
// the terminal was left in, then what the resume sends again.
std::string written_around_stop(const std::vector<std::string> &pieces)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    pid_t pid = fork();
    if (pid == 0) {
        // Its own process: the console keeps what it tracks for the run.
        close(fds[0]);
        output_t o = {fds[1], 0, 0, -1, 0, 1, 0, 0, 0};
        sigset_t mask;
        sigemptyset(&mask);
        console_open(&o, &mask);
        textcolor(LIGHTRED);
        console_flush(-1);
        for (const std::string &piece : pieces) {
            cwrite(piece.data(), piece.size());
            console_flush(-1);
        }
        if (write(fds[1], "|", 1) != 1)
            _exit(1);
        console_suspend();
        console_resume();
        console_flush(-1);
        _exit(0);
    }
    close(fds[1]);
    std::string all;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        all.append(buf, (size_t)n);
    close(fds[0]);
    int status;
    waitpid(pid, &status, 0);
    size_t bar = all.rfind('|');
    return bar == std::string::npos ? "no stop: " + all : all.substr(bar + 1);
}

TEST(ConsoleStop, EndsWhatTheTerminalWasLeftInAndSendsACutSequenceAgain)
{
    const struct {
        std::vector<std::string> pieces;
        std::string after_stop;
    } cases[] = {
        // The colour at the end comes back after the stop.
        {{"a\033[0m\n\033[96mnote"}, "\033[0m\033[96m"},
        {{"a\033[0m\n", "\033[93mb"}, "\033[0m\033[93m"},
        {{"\033[93mb\033[m"}, "\033[0m"},
        {{"\033[93mb\033[0m\033[1m"}, "\033[0m"},
        // A link cut short is ended, and sent again whole on resuming.
        {{"a\033[0m\n\033[93m\033]8;;file:/"}, "\033\\\033[0m\033[93m\033]8;;file:/"},
        {{"a\033[0m\n\033[93m\033]8;;file:/", "x/y"}, "\033\\\033[0m\033[93m\033]8;;file:/x/y"},
        // An ESC ends a string left open, as a terminal reads it: the
        // reset it starts is one, and nothing before it is sent again.
        {{"\033[93m\033]8;;u\033[0mv"}, "\033[0m"},
        {{"\033[93m\033]8;;u", "\033[0mv"}, "\033[0m"},
        {{"\033[93m\033]8;;u\033", "[0mv"}, "\033[0m"},
        {{"\033[93m\033", "]2;t\033[0m"}, "\033[0m"},
        {{"\033]8;;u\033\\l\033]8;;\033\\\033[93m\033]2;t\033[0mv"}, "\033[0m"},
        // A string's end, whichever, is text again; the reset after it counts.
        {{"\033]8;;u\033\\\033[93mx\033[0m\033[92my"}, "\033[0m\033[92m"},
        {{"\033]0;t\007\033[93mx\033[0m\033[92my"}, "\033[0m\033[92m"},
        {{"\033]0;t\033[0m\033\\\033[93mx"}, "\033[0m\033[93m"},
        // A sequence cut short before a reset is ended by it.
        {{"\033[93", "m\033[0mx\033[9"}, "m\033[0m\033[9"},
        {{"\033[93mx\033[0m\033[9"}, "m\033[0m\033[9"},
    };
    for (const auto &c : cases) {
        std::string shown;
        for (const std::string &piece : c.pieces)
            shown += "[" + piece + "]";
        EXPECT_EQ(written_around_stop(c.pieces), c.after_stop) << shown;
    }
}

}  // namespace
