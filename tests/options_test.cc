/*
 * Runs scan_options over a table of command lines: each row becomes an argv behind the program
 * name "huecap", and the fields of the result are compared with the row's.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver.h"

namespace {

struct scan_case {
    std::vector<const char *> args;  // after the program name
    int help;
    int version;
    // Index into the whole argv, program name included: "-d gcc" gives 2, while "-d" alone gives
    // 1, its own place.
    int firstarg;
    int debug;
    int do_parse_config;
};

// Options count only before the command, so "gcc -d" leaves debug at 0.
const scan_case scan_cases[] = {
    {{"gcc", "-c", "foo.c"}, 0, 0, 1, 0, 1},
    {{"-d", "gcc"}, 0, 0, 2, 1, 1},
    {{"--debug", "-nc", "gcc"}, 0, 0, 3, 1, 0},
    {{"--no-config", "gcc"}, 0, 0, 2, 0, 0},
    {{"--no-configuration", "gcc"}, 0, 0, 2, 0, 0},
    {{"gcc", "-d"}, 0, 0, 1, 0, 1},
    {{"--", "-x"}, 0, 0, 2, 0, 1},
    {{"--"}, 0, 0, 2, 0, 1},
    {{"-d"}, 0, 0, 1, 1, 1},
    {{"-x", "gcc"}, 0, 0, 2, 0, 1},
    {{"/usr/bin/gcc", "-h"}, 0, 0, 1, 0, 1},
    {{"-h", "gcc"}, 1, 0, 1, 0, 1},
    {{"-d", "--help", "gcc"}, 1, 0, 1, 1, 1},
    {{"-nc", "/?"}, 1, 0, 1, 0, 0},
    {{"gcc", "--help"}, 0, 0, 1, 0, 1},
    {{"-D", "-NC", "gcc"}, 0, 0, 3, 0, 1},
    {{"--version", "gcc"}, 0, 1, 1, 0, 1},
    {{"-d", "--version"}, 0, 1, 1, 1, 1},
    {{"gcc", "--version"}, 0, 0, 1, 0, 1},
    {{"--", "--version"}, 0, 0, 2, 0, 1},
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
        // Names the row in a failure, as the rows share the same checks.
        SCOPED_TRACE(shown);
        options_t o = scan_options((int)argv.size(), argv.data());
        EXPECT_EQ(o.help, c.help);
        EXPECT_EQ(o.version, c.version);
        // The firstarg of 1 in help and version rows is never compared.
        if (!o.help && !o.version) {
            EXPECT_EQ(o.firstarg, c.firstarg);
        }
        EXPECT_EQ(o.debug, c.debug);
        EXPECT_EQ(o.do_parse_config, c.do_parse_config);
    }
}

}  // namespace
