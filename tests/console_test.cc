#include <gtest/gtest.h>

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

}  // namespace
