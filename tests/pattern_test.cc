#include <gtest/gtest.h>

#include <regex.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include <re2/re2.h>

#include "pattern.h"

namespace {

// One pattern alone: null with the reason when it is refused.
line_patterns *compiled(const char *text, std::string *why = nullptr)
{
    char reason[256] = "";
    size_t refused = 99;
    line_patterns *p = patterns_compile(&text, 1, &refused, reason, sizeof reason);
    if (!p) {
        EXPECT_EQ(refused, 0u) << text;
    }
    if (why)
        *why = reason;
    return p;
}

// What a profile of a cloned repository can bring: before, each cost
// seconds or gigabytes, and now is refused by what it costs or is cheap
// whatever the line.
TEST(LinePatterns, CostlyPatternsAreRefusedByTheirCost)
{
    const struct {
        std::string text;
        const char *refused;  // a part of the reason, or null: accepted
    } cases[] = {
        {".?{255}{32}x", "invalid repetition size"},
        {".?{255}{64}x", "invalid repetition size"},
        {"a{255}{255}{255}", "invalid repetition size"},
        {"[a]{255}{255}", "invalid repetition size"},
        {"a{1001}", "invalid repetition size"},
        {".?{255}.?{255}.?{255}.?{254}x", "too costly to match: 3063 instructions, of the 1000"},
        {"a[ab]{999}", "too costly to match"},
        {"(ab)*{255}", "too costly to match"},
        {"(ab)?{2}", nullptr},
        {"((a)+)?{100}", nullptr},
        {"(.*a|.*b|.*c)x", nullptr},
        {"a[ab]{190}", nullptr},
        {"a{995}", nullptr},
        {"a{996}", "too costly to match: 1001 instructions"},
        // Counts spelled out only when compiled: a short text, a long compile.
        {[] { std::string s; for (int i = 0; i < 1000; i++) s += "a{1000}"; return s; }(),
         "too costly to match"},
        // RE2 keeps a literal start of its own apart; a set of patterns does not.
        {"^" + std::string(1000, 'a') + ".", "too costly to match"},
        // Plain text costs a comparison, however long.
        {std::string(20000, 'a'), nullptr},
        // A back-reference has no linear-time matcher.
        {"(a)\\1", "invalid escape sequence"},
        // What RE2 would read otherwise than regcomp.
        {"a{2147483647}", "invalid repetition size: {2147483647}"},
        {"a{1,99999999999999999999}", "invalid repetition size"},
        {"\\<error", "is no anchor here"},
        {"[[=e=]]rror", "[= =] is not known here"},
        {"[[.l.]]ink", "[. .] is not known here"},
        {"[\\<]x", nullptr},
        {"[]<]x", nullptr},
    };
    for (const auto &c : cases) {
        std::string why;
        line_patterns *p = compiled(c.text.c_str(), &why);
        const char *text = c.text.c_str();
        char check_why[256] = "";
        size_t refused = 99;
        bool checked = patterns_check(&text, 1, &refused, check_why, sizeof check_why);
        if (c.refused) {
            EXPECT_EQ(p, nullptr) << c.text.substr(0, 80);
            EXPECT_NE(why.find(c.refused), std::string::npos) << c.text.substr(0, 80) << ": " << why;
        } else {
            EXPECT_NE(p, nullptr) << c.text.substr(0, 80) << ": " << why;
        }
        // Told alike without a compile.
        EXPECT_EQ(checked, p != nullptr) << c.text.substr(0, 80);
        EXPECT_EQ(check_why, why) << c.text.substr(0, 80);
        patterns_free(p);
    }
}

TEST(LinePatterns, TheCostIsThatOfAllThePatterns)
{
    // Each alone is taken; together they cost more than a line may.
    std::vector<std::string> texts(4, "x[ab]{100}");
    const char *pointers[4];
    for (size_t i = 0; i < texts.size(); i++)
        pointers[i] = texts[i].c_str();
    char why[256];
    size_t refused = 99;
    line_patterns *p = patterns_compile(pointers, 3, &refused, why, sizeof why);
    EXPECT_NE(p, nullptr) << why;
    patterns_free(p);
    EXPECT_EQ(patterns_compile(pointers, 4, &refused, why, sizeof why), nullptr);
    EXPECT_EQ(refused, 3u);
    EXPECT_NE(strstr(why, "306 instructions, 1224 with the patterns tried before it"), nullptr)
        << why;
    EXPECT_FALSE(patterns_check(pointers, 4, &refused, why, sizeof why));
    EXPECT_EQ(refused, 3u);
}

// The patterns one writes for a build's log, a dozen and more, are taken
// together.
TEST(LinePatterns, TheDozenPatternsOfABuildAreTaken)
{
    std::vector<std::string> texts = {
        "[Ff]atal", "BUILD (FAILED|BROKEN)", "^[A-Z]+: ", "deprecat(ed|ion)", "^> Task .*:test$",
        "[0-9]+ tests? failed", "^(WARN|WARNING)[: ]", "Traceback", "^E[0-9]{4}", "\\bTODO\\b"};
    for (char digit = '0'; digit <= '9'; digit++)
        texts.push_back(std::string("^[a-z]+[.]c:[0-9]+:[0-9]+: (warning|note): .*(unused|p)") +
                        digit + "[0-9]{2,}x$");
    std::vector<const char *> pointers;
    for (const std::string &t : texts)
        pointers.push_back(t.c_str());
    char why[256] = "";
    size_t refused;
    line_patterns *p = patterns_compile(pointers.data(), pointers.size(), &refused, why, sizeof why);
    ASSERT_NE(p, nullptr) << why;
    EXPECT_EQ(patterns_first_match(p, "gen.c:3:9: warning: unused variable p7123x"), 17);
    EXPECT_EQ(patterns_first_match(p, "E1234 x TODO"), 8);
    EXPECT_EQ(patterns_first_match(p, "gen.c:3:9: warning: unused variable"), -1);
    patterns_free(p);
}

// RE2's single-pattern search misses matches of such an alternation in
// Latin-1; the set does not.
TEST(LinePatterns, ACharacterOrItTwiceMatchesOnce)
{
    for (const char *text : {"\xe9|\xe9\xe9", "\x9d|\x9d\x9d"}) {
        line_patterns *p = compiled(text);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(patterns_first_match(p, std::string(text, 1).c_str()), 0) << text;
        patterns_free(p);
    }
}

// The count refuses a pattern before RE2 compiles it, so it must be no
// less than what RE2 compiles: random patterns of what adds instructions.
TEST(LinePatterns, TheCountIsNeverBelowWhatRE2Compiles)
{
    const std::vector<std::string> pieces = {
        "a", "b", ".", ".+", "*", "+", "?", "^", "$", "\\.", "\\w", "\\W", "\\s", "\\S", "\\d", "\\D",
        "\\b", "\\B", "(", ")", "()", "|", "||", "[ab]", "[^b]", "[a-z0-9_]", "[^a-z0-9_]",
        "[acegikmoq]", "[^acegikmoq]", "[[:punct:]]", "[^[:punct:]]", "[\\W\\S]", "[]a-]",
        "{0}", "{1}", "{2}", "{0,}", "{1,}", "{0,2}", "{3,5}", "{02}", "{1,02}", "\\x41",
        "[\\x00-\\x10]"};
    RE2::Options options;
    options.set_posix_syntax(true);
    options.set_perl_classes(true);
    options.set_word_boundary(true);
    options.set_one_line(true);
    options.set_dot_nl(true);
    options.set_never_capture(true);
    options.set_encoding(RE2::Options::EncodingLatin1);
    options.set_log_errors(false);
    std::mt19937 random(23);
    int compiled_patterns = 0;
    for (int i = 0; i < 30000; i++) {
        std::string text;
        size_t length = 1 + random() % 6;
        for (size_t k = 0; k < length; k++)
            text += pieces[random() % pieces.size()];
        RE2 re(text, options);
        if (!re.ok())
            continue;
        compiled_patterns++;
        ASSERT_GE(pattern_instructions(text.c_str()), re.ProgramSize()) << text;
    }
    EXPECT_GT(compiled_patterns, 10000);
}

TEST(LinePatterns, FirstOfThoseThatMatchInTheirOrder)
{
    const char *texts[] = {"^plain", "error", "^[a-z]+:", "warn(ing)?$", "x", "^all of it$",
                           "tail$"};
    char why[256];
    size_t refused;
    line_patterns *p = patterns_compile(texts, 7, &refused, why, sizeof why);
    ASSERT_NE(p, nullptr) << why;
    const struct {
        const char *line;
        long first;
    } cases[] = {
        {"plain error x", 0}, {"an error: x", 1}, {"abc: x warning", 2}, {"ABC: warn", 3},
        {"x", 4}, {"", -1}, {"ABC: warns", -1}, {"all of it", 5}, {"all of it, and more", -1},
        {"at the tail", 6}, {"ail", -1}, {"the tail, not at the end", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(patterns_first_match(p, c.line), c.first) << c.line;
    patterns_free(p);
}

// Lines are turned away before the matcher by what a pattern's text says
// they must hold: a plain run of it, or, anchored, a first byte. Each line
// here holds what the pattern needs in a place or a form a careless
// reading of the pattern would miss, or lacks it narrowly.
TEST(LinePatterns, WhatALineMustHoldIsReadRight)
{
    const struct {
        const char *pattern, *line;
        bool matches;
    } cases[] = {
        // The longest run outside groups, not cut by what repeats.
        {"[Ff]atal", "a fatal error", true}, {"[Ff]atal", "a fata l", false},
        {"ab*c", "ac", true}, {"ab+c", "abbc", true}, {"ab?c", "ac", true},
        {"ab{0,2}c", "ac", true}, {"ab{2}c", "abbc", true}, {"ab{2}c", "abc", false},
        {"ab+?c", "ac", true}, {"x{a}y", "x{a}y", true}, {"x{", "x{", true}, {"ab{|y", "y", true},
        {"a\\.b[.]", "a.b.", true}, {"a\\.b", "a-b", false}, {"a\\_b", "a_b", true},
        {"deprecat(ed|ion)", "deprecation", true}, {"(x|y)zz", "yzz", true},
        // Far from the line's start, and its rare byte seen often before.
        {"Q:Qz", "Q:Q:Q:Q:Q:Q:Q:Qz", true}, {"Q:Qz", "Q:Q:Q:Q:Q:Q:Q:Q", false},
        {"Q:Qz[0-9]", "aQ:Q:Q:Q:Q:Q:Q:Qz0", true}, {"Q:Qz[0-9]", "aQ:Q:Q:Q:Q:Q:Q:Qz", false},
        // An alternation outside groups: either side.
        {"^ab|cd", "xcd", true}, {"ab|c+d", "xccd", true}, {"[|]x|y", "y", true},
        // Anchored: the first bytes every match starts with.
        {"^(WARN|WARNING)[: ]", "WARNING: x", true}, {"^(a|b)c", "bc", true},
        {"^(a|b)c", "cc", false}, {"^(a|)c", "c", true}, {"^((a|b)|d)x", "dx", true},
        {"^[A-Z]+: ", "ERROR: x", true}, {"^[A-Z]+: ", "eRROR: x", false},
        {"^[^a]x", "bx", true}, {"^[^a]x", "ax", false}, {"^[]-a]x", "^x", true},
        {"^[a-]x", "-x", true}, {"^a*b", "b", true}, {"^a?b", "b", true}, {"^a{0}b", "b", true},
        {"^a{1,}b", "aab", true}, {"^\\bab", "ab", true}, {"^.b", "\xe9" "b", true},
        {"^\\.b", ".b", true}, {"^[[:digit:]]b", "7b", true}, {"^[\\d]b", "7b", true},
        {"^$", "", true}, {"^x*$", "", true}, {"^(a)?b", "b", true}, {"^(a)+b", "aab", true},
        // A needle at the start of an anchored pattern, and after it.
        {"^> Task .*:test$", "> Task :app:test", true}, {"^> Task .*:test$", " > Task :test", false},
        {"^E[0-9]{4}", "E1234", true}, {"^E[0-9]{4}", "xE1234", false}, {"^ab*c", "ac", true},
        {"^a+b", "aab", true}, {"^a+b", "ab", true},
    };
    for (const auto &c : cases) {
        line_patterns *p = compiled(c.pattern);
        ASSERT_NE(p, nullptr) << c.pattern;
        EXPECT_EQ(patterns_first_match(p, c.line), c.matches ? 0 : -1)
            << "pattern " << c.pattern << ", line " << c.line;
        patterns_free(p);
    }
    // Together, the first in their order still wins, where a later one is
    // turned away and where an earlier one is.
    const char *texts[] = {"^[a-z]+[.]c:[0-9]+:", "(error|fatal):", "^gen[.]c", "warn"};
    char why[256];
    size_t refused;
    line_patterns *p = patterns_compile(texts, 4, &refused, why, sizeof why);
    ASSERT_NE(p, nullptr) << why;
    EXPECT_EQ(patterns_first_match(p, "gen.c:3: error: x"), 0);
    EXPECT_EQ(patterns_first_match(p, "Gen.c:3: error: x"), 1);
    EXPECT_EQ(patterns_first_match(p, "gen.c: warn"), 2);
    EXPECT_EQ(patterns_first_match(p, "In gen.c: warn"), 3);
    EXPECT_EQ(patterns_first_match(p, "In gen.c: note"), -1);
    patterns_free(p);
}

// What glibc's regcomp takes differently, or RE2 cannot do.
TEST(LinePatterns, WhereRegcompAndThisMatcherDiffer)
{
    std::string why;
    // glibc's word anchors would be taken for plain "<" and ">".
    for (const char *text : {"\\<error", "error\\>", "\\`a", "a\\'"}) {
        EXPECT_EQ(compiled(text, &why), nullptr) << text;
        EXPECT_NE(why.find("is no anchor here"), std::string::npos) << why;
    }
    // A backslash before a letter: regcomp takes the letter, RE2 a class
    // or a control character, or refuses it.
    line_patterns *p = compiled("\\d");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(patterns_first_match(p, "d"), -1);
    EXPECT_EQ(patterns_first_match(p, "7"), 0);
    patterns_free(p);
    EXPECT_EQ(compiled("\\y"), nullptr);
    // The escape of a backslash, \. and the perl classes that glibc has
    // too are alike.
    p = compiled("^\\w+\\.c\\\\\\s\\bx");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(patterns_first_match(p, "ab_1.c\\ x"), 0);
    EXPECT_EQ(patterns_first_match(p, "ab.c\\ -x"), -1);
    patterns_free(p);
}

TEST(LinePatterns, TheMatchersTimeIsSpentOnce)
{
    // A costly pattern on lines that keep its automaton busy, each a few
    // milliseconds, with a short line among them now and then: every match
    // counts, and the matcher's time is spent in a few lines of these.
    line_patterns *p = compiled("a[ab]{190}");
    ASSERT_NE(p, nullptr);
    std::mt19937 random(7);
    std::string line(1000, 'a');
    long matched = 0;
    for (int i = 0; i < 400 && !patterns_matcher_spent(p); i++) {
        for (char &c : line)
            c = "ab"[random() % 2];
        line[0] = 'b';
        matched += patterns_first_match(p, i % 16 ? line.c_str() : "b") >= 0;
    }
    ASSERT_TRUE(patterns_matcher_spent(p));
    EXPECT_GT(matched, 0);
    EXPECT_EQ(patterns_first_match(p, ("a" + std::string(190, 'b')).c_str()), -1);
    patterns_free(p);
}

// The patterns users wrote for regcomp keep their meaning. Short patterns
// and lines of the characters that matter reach the corners: anchors
// inside, quantifiers on anything, escapes, groups, brackets and classes,
// intervals and alternations.
TEST(LinePatterns, AgreesWithRegexec)
{
    const std::vector<std::string> pattern_pieces = {
        "a", "b", "ab", ".", "*", "+", "?", "^", "$", "\\.", "\\*", "\\w", "\\s", "\\W",
        "\\b", "\\B", "(", ")", "(a)", "[a]", "[^b]", "[.]", "[[:alpha:]]", "[[:space:]]", "]",
        "{2}", "{1,}", "{0,2}", "{,2}", "{02}", "{,02}", "|", "\\|", " ", ":", "\\\\", "\\(", "\\[",
        "x"};
    const std::vector<std::string> line_pieces = {"a", "b", "ab", "ba", ".", " ", ":", "*",
                                                  "|", "w", "\\", "(", "[", "_", "x", "7"};
    std::mt19937 random(2024);
    int compiled_both = 0;
    for (int i = 0; i < 20000; i++) {
        std::string text;
        size_t length = 1 + random() % 6;
        for (size_t k = 0; k < length; k++)
            text += pattern_pieces[random() % pattern_pieces.size()];
        regex_t r;
        bool posix = regcomp(&r, text.c_str(), REG_EXTENDED | REG_NOSUB) == 0;
        std::string why;
        line_patterns *p = compiled(text.c_str(), &why);
        if (!posix) {
            // Counts on an anchor (^* \b{2}) regcomp refuses, RE2 takes.
            patterns_free(p);
            continue;
        }
        if (!p) {
            // Where POSIX leaves it undefined, glibc takes a ")" that
            // closes nothing for itself; RE2 refuses it.
            EXPECT_NE(why.find("unexpected )"), std::string::npos) << text << ": " << why;
            regfree(&r);
            continue;
        }
        compiled_both++;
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
            ASSERT_EQ(patterns_first_match(p, line.c_str()) == 0,
                      regexec(&r, line.c_str(), 0, nullptr, 0) == 0)
                << "pattern " << text << ", line " << line;
        }
        regfree(&r);
        patterns_free(p);
    }
    EXPECT_GT(compiled_both, 5000);  // the patterns are not mostly broken ones
}

}  // namespace
