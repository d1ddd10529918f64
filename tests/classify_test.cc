#include <gtest/gtest.h>

#include <random>
#include <string>

#include "colour.h"
#include "posix_kinds.h"

namespace {

struct classify_case {
    const char *line;
    line_kind kind;
    int colour;  // with the built-in colours; -1 keeps the normal attribute
};

const classify_case classify_cases[] = {
    {"foo.c:12: warning: implicit declaration of function bar", LINE_WARNING, 14},
    {"foo.c:12: parse error before x", LINE_ERROR, 12},
    {"c:/src/foo.c:7: warning: text", LINE_WARNING, 14},
    {"foo.c:12:5: error: expected a semicolon", LINE_ERROR, 12},
    {"foo.c:12:5: warning: unused variable 'x' [-Wunused-variable]", LINE_WARNING, 14},
    {"foo.c: In function main:", LINE_INFO, 3},
    {"In file included from foo.c:3:", LINE_INFO, 3},
    {"foo.c:12:", LINE_INFO, 3},
    {"make.exe[1]: Entering directory c:/src", LINE_MAKE, 9},
    {"make[2]: Leaving directory '/src/sub'", LINE_MAKE, 9},
    {"make: *** [foo.o] Error 1", LINE_PLAIN, -1},
    {"gcc.exe: foo.c: No such file or directory", LINE_PLAIN, -1},
    {"warning: foo.c:12: text", LINE_ERROR, 12},
    {"", LINE_PLAIN, -1},
    // Needs something before the file name's colon and after the number's.
    {":12: text", LINE_PLAIN, -1},
    {"foo.c:x2: text", LINE_PLAIN, -1},
    // The first pattern wins over the make pattern.
    {"make[1]: foo.c:3: warning: x", LINE_WARNING, 14},
    {"make[]: nothing", LINE_PLAIN, -1},
    {"make[1]:", LINE_PLAIN, -1},
    {"    7 |     printf(\"%d\\n\", 42)", LINE_PLAIN, -1},
};

TEST(ClassifyLine, TableOfLines)
{
    for (const classify_case &c : classify_cases) {
        SCOPED_TRACE(c.line);
        line_kind kind = classify_line(c.line);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(kind_colour(kind), c.colour);
    }
}

TEST(ClassifyLine, LongLineIsClassifiedWhole)
{
    // A linker line far longer than any fixed buffer still ends in
    // "warning:" text after its second colon.
    std::string line = "foo.o:12: " + std::string(200000, 'x') + " warning: late";
    EXPECT_EQ(classify_line(line.c_str()), LINE_WARNING);
    std::string header = "In file included from " + std::string(100000, 'y') + ".h:3:";
    EXPECT_EQ(classify_line(header.c_str()), LINE_INFO);
}

TEST(ClassifyLine, LoadedColoursApplyToEveryKind)
{
    colours_t saved = colours;
    colours = {1, 2, 4, 5};
    EXPECT_EQ(kind_colour(LINE_INFO), 1);
    EXPECT_EQ(kind_colour(LINE_WARNING), 2);
    EXPECT_EQ(kind_colour(LINE_ERROR), 4);
    EXPECT_EQ(kind_colour(LINE_MAKE), 5);
    EXPECT_EQ(kind_colour(LINE_PLAIN), -1);
    colours = saved;
}

TEST(ClassifyLine, AgreesWithThePosixPatterns)
{
    for (const classify_case &c : classify_cases)
        EXPECT_EQ(posix_line_kind(c.line), c.kind) << c.line;

    // Short lines over an alphabet of the characters the patterns care
    // about reach every corner: empty parts, digit runs, stray brackets.
    const std::string alphabet = "::::0019[]]mak e\xff\x01warning";
    std::mt19937 random(12345);
    for (int i = 0; i < 200000; i++) {
        std::string line = (i % 3 == 0) ? "make" : "";
        size_t length = random() % 12;
        for (size_t k = 0; k < length; k++)
            line += alphabet[random() % alphabet.size()];
        ASSERT_EQ(classify_line(line.c_str()), posix_line_kind(line.c_str())) << line;
    }
}

}  // namespace
