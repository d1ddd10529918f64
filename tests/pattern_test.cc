#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "pattern.h"

namespace {

TEST(LinePattern, LiteralPatternsNeedNoMatcher)
{
    const struct {
        const char *text;
        pattern_form form;
        const char *prefix;
        const char *literal;
    } cases[] = {
        // The example profile's: every line is decided by a comparison.
        {"^BUILD FAILED", LITERAL_AT_START, "BUILD FAILED", ""},
        {"^DEPRECATION: ", LITERAL_AT_START, "DEPRECATION: ", ""},
        {"^> Task ", LITERAL_AT_START, "> Task ", ""},
        {"^foo\\.c:12: warning: ignore me", LITERAL_AT_START, "foo.c:12: warning: ignore me", ""},
        {"deprecated", LITERAL_ANYWHERE, "", "deprecated"},
        {"done\\.$", LITERAL_AT_END, "", "done."},
        {"^$", LITERAL_WHOLE_LINE, "", ""},
        // Others still go to the matcher, only less often.
        {"^warning: [a-z]+", NEEDS_MATCHER, "warning: ", ""},
        {"^ab*cde+f", NEEDS_MATCHER, "a", "cde"},
        {"Error [0-9]+ in", NEEDS_MATCHER, "", "Error "},
        {"^x|y", NEEDS_MATCHER, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        line_pattern p;
        char why[128];
        ASSERT_EQ(pattern_compile(&p, c.text, why, sizeof why), 0);
        EXPECT_EQ(p.form, c.form);
        EXPECT_STREQ(p.prefix, c.prefix);
        EXPECT_STREQ(p.literal, c.literal);
        pattern_free(&p);
    }
}

TEST(LinePattern, MatcherSeesNoLongLine)
{
    // The library's time grows with the square of the line for some
    // patterns; a literal is found in a line of any length.
    std::string line = "BUILD FAILED " + std::string(2000, 'x');
    for (const auto &c : std::vector<std::pair<const char *, bool>>{{"^BUILD.*FAILED", false},
                                                                  {"^BUILD FAILED", true}}) {
        line_pattern p;
        char why[128];
        ASSERT_EQ(pattern_compile(&p, c.first, why, sizeof why), 0);
        EXPECT_EQ(pattern_matches(&p, line.c_str()), c.second) << c.first;
        EXPECT_TRUE(pattern_matches(&p, line.substr(0, 100).c_str())) << c.first;
        pattern_free(&p);
    }
}

TEST(LinePattern, WhatDoesNotCompileSaysWhy)
{
    line_pattern p;
    char why[128] = "";
    EXPECT_NE(pattern_compile(&p, "^(BUILD", why, sizeof why), 0);
    regex_t r;
    int error = regcomp(&r, "^(BUILD", REG_EXTENDED | REG_NOSUB);
    char expected[128];
    regerror(error, &r, expected, sizeof expected);
    EXPECT_STREQ(why, expected);
    regfree(&r);
}

// Short patterns and lines of the characters that matter to the reading of
// literals reach its corners: anchors inside, quantifiers on anything,
// escapes of every kind, groups, brackets, intervals and alternations.
TEST(LinePattern, AgreesWithRegexec)
{
    const std::vector<std::string> pattern_pieces = {
        "a", "b", "ab", ".", "*", "+", "?", "^", "$", "\\.", "\\", "\\w", "\\1", "(", ")", "(a)",
        "[a]", "[^b]", "]", "{2}", "{", "}", "|", "\\|", " ", ":"};
    const std::vector<std::string> line_pieces = {"a", "b", "ab", "ba", ".", " ", ":", "*", "|", "w"};
    std::mt19937 random(2024);
    int compiled = 0;
    for (int i = 0; i < 20000; i++) {
        std::string text;
        size_t length = 1 + random() % 6;
        for (size_t k = 0; k < length; k++)
            text += pattern_pieces[random() % pattern_pieces.size()];
        line_pattern p;
        regex_t r;
        char why[128];
        if (regcomp(&r, text.c_str(), REG_EXTENDED | REG_NOSUB) != 0) {
            EXPECT_NE(pattern_compile(&p, text.c_str(), why, sizeof why), 0) << text;
            continue;
        }
        pattern_matcher_renew();  // the matcher's time is a run's, and each pattern is one
        int refused = pattern_compile(&p, text.c_str(), why, sizeof why);
        if (refused == -1) {
            // Only for what costs the library: a back-reference or a count
            // on a group.
            EXPECT_TRUE(text.find("\\1") != std::string::npos || text.find("){") != std::string::npos)
                << text << ": " << why;
            regfree(&r);
            continue;
        }
        ASSERT_EQ(refused, 0) << text;
        compiled++;
        for (int j = 0; j < 40; j++) {
            std::string line;
            if (j % 2) {
                size_t n = random() % 7;
                for (size_t k = 0; k < n; k++)
                    line += line_pieces[random() % line_pieces.size()];
            } else {
                // The pattern's own characters, some doubled, some dropped,
                // come near its matches.
                for (char c : text)
                    if (!strchr("*+?^$\\()[]{}|", c))
                        line += std::string(random() % 3, c);
            }
            ASSERT_EQ(pattern_matches(&p, line.c_str()), regexec(&r, line.c_str(), 0, nullptr, 0) == 0)
                << "pattern " << text << ", line " << line;
        }
        regfree(&r);
        pattern_free(&p);
    }
    EXPECT_GT(compiled, 5000);  // the patterns are not mostly broken ones
}

}  // namespace
