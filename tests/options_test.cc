#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "huecap.h"
#include "runner.h"

namespace {

struct scan_case {
    std::vector<const char *> args;  // after the program name
    int help;
    int firstarg;
    int debug;
    int do_parse_config;
};

const scan_case scan_cases[] = {
    {{"gcc", "-c", "foo.c"}, 0, 1, 0, 1},
    {{"-d", "gcc"}, 0, 2, 1, 1},
    {{"--debug", "-nc", "gcc"}, 0, 3, 1, 0},
    {{"--no-config", "gcc"}, 0, 2, 0, 0},
    {{"--no-configuration", "gcc"}, 0, 2, 0, 0},
    {{"gcc", "-d"}, 0, 1, 0, 1},
    {{"--", "-x"}, 0, 2, 0, 1},
    {{"--"}, 0, 2, 0, 1},
    {{"-d"}, 0, 1, 1, 1},
    {{"-x", "gcc"}, 0, 2, 0, 1},
    {{"/usr/bin/gcc", "-h"}, 0, 1, 0, 1},
    {{"-h", "gcc"}, 1, 1, 0, 1},
    {{"-d", "--help", "gcc"}, 1, 1, 1, 1},
    {{"-nc", "/?"}, 1, 1, 0, 0},
    {{"gcc", "--help"}, 0, 1, 0, 1},
    {{"-D", "-NC", "gcc"}, 0, 3, 0, 1},
};

TEST(ScanOptions, TableOfArgumentLists)
{
    for (const scan_case &c : scan_cases) {
        std::vector<char *> argv = {const_cast<char *>("huecap")};
        std::string shown;
        for (const char *a : c.args) {
            argv.push_back(const_cast<char *>(a));
            shown += std::string(" ") + a;
        }
        SCOPED_TRACE(shown);
        int firstarg = 1, debug = 0, do_parse_config = 1;
        int help = scan_options((int)argv.size(), argv.data(), &firstarg, &debug, &do_parse_config);
        EXPECT_EQ(help, c.help);
        if (!help) {
            EXPECT_EQ(firstarg, c.firstarg);
        }
        EXPECT_EQ(debug, c.debug);
        EXPECT_EQ(do_parse_config, c.do_parse_config);
    }
}

TEST(BuildCommand, CopiesArgumentsAfterTwoBlanks)
{
    char *argv[] = {const_cast<char *>("huecap"), const_cast<char *>("-d"),
                    const_cast<char *>("gcc"), const_cast<char *>("-o x"),
                    const_cast<char *>("a;b")};
    char command[command_line_size];
    ASSERT_EQ(build_command(command, sizeof command, "/tmp/cap", 5, argv, 2), 0);
    EXPECT_STREQ(command, "redir -o /tmp/cap -eo  gcc -o x a;b");
    ASSERT_EQ(build_command(command, sizeof command, "/tmp/cap", 5, argv, 5), 0);
    EXPECT_STREQ(command, "redir -o /tmp/cap -eo ");
}

TEST(BuildCommand, RefusesWhatDoesNotFitAndNeverOverruns)
{
    std::string arg(40, 'a');
    char *argv[] = {const_cast<char *>("huecap"), &arg[0]};
    const std::string head = "redir -o /tmp/cap -eo  ";
    // Fits exactly, terminator included; one byte less does not.
    std::vector<char> command(head.size() + arg.size() + 1 + 8, '#');
    size_t exact = head.size() + arg.size() + 1;
    ASSERT_EQ(build_command(command.data(), exact, "/tmp/cap", 2, argv, 1), 0);
    EXPECT_EQ(std::string(command.data()), head + arg);
    std::fill(command.begin(), command.end(), '#');
    EXPECT_EQ(build_command(command.data(), exact - 1, "/tmp/cap", 2, argv, 1), -1);
    for (size_t i = exact - 1; i < command.size(); i++)
        EXPECT_EQ(command[i], '#') << "byte " << i << " written past the buffer";
    EXPECT_EQ(build_command(command.data(), 10, "/tmp/cap", 2, argv, 1), -1);
}

}  // namespace
