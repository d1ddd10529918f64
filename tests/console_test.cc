#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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
        // A reset inside a string is part of it, not a reset.
        {{"\033[93m\033]8;;u\033[0mv"}, "\033\\\033[0m\033[93m\033]8;;u\033[0mv"},
        {{"\033[93m\033]8;;u", "\033[0mv"}, "\033\\\033[0m\033[93m\033]8;;u\033[0mv"},
        {{"\033[93m\033]8;;u\033", "[0mv"}, "\033\\\033[0m\033[93m\033]8;;u\033[0mv"},
        {{"\033[93m\033", "]2;t\033[0m"}, "\033\\\033[0m\033[93m\033]2;t\033[0m"},
        {{"\033]8;;u\033\\l\033]8;;\033\\\033[93m\033]2;t\033[0mv"},
         "\033\\\033[0m\033[93m\033]2;t\033[0mv"},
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
