#include <gtest/gtest.h>

#include <string>

#include "attributes.h"

namespace {

// Text as it is, and each attribute change as {XX} in hex.
void text(void *context, const char *p, size_t n)
{
    static_cast<std::string *>(context)->append(p, n);
}

void attribute(void *context, int a)
{
    char s[8];
    snprintf(s, sizeof s, "{%02X}", a);
    *static_cast<std::string *>(context) += s;
}

std::string shown(attribute_reader *r, const std::string &bytes)
{
    std::string out;
    attributes_feed(r, bytes.data(), bytes.size(), text, attribute, &out);
    return out;
}

struct attributes_case {
    const char *bytes;
    const char *shown;  // on a console that started white on blue (0x17)
};

const attributes_case attributes_cases[] = {
    {"plain \xff\xfe text\n", "plain \xff\xfe text\n"},
    // huecap's own: light red, yellow, cyan, light blue; the background kept.
    {"\033[91merror\033[0m\n", "{1C}error{17}\n"},
    {"\033[93mw\033[0m \033[36mi\033[0m \033[94mm\033[0m", "{1E}w{17} {13}i{17} {19}m{17}"},
    // A background of its own, and back to the console's.
    {"\033[31m\033[42mx\033[49my\033[39mz", "{14}{24}x{14}y{17}z"},
    {"\033[1;31mbold red\033[m", "{14}bold red{17}"},
    // What is no colour change passes as it came.
    {"a\033[Kb\033]8;;file://h/p\033\\c\033x", "a\033[Kb\033]8;;file://h/p\033\\c\033x"},
};

TEST(Attributes, ColourSequencesBecomeTheConsolesAttributes)
{
    for (const attributes_case &c : attributes_cases) {
        attribute_reader r;
        attributes_open(&r, 0x17);
        EXPECT_EQ(shown(&r, c.bytes), c.shown) << c.bytes;
    }
}

TEST(Attributes, ASequenceCutBetweenWritesIsTakenWhole)
{
    std::string bytes = "ab\033[91mcd\033[0m\n";
    for (size_t cut = 0; cut <= bytes.size(); cut++) {
        attribute_reader r;
        attributes_open(&r, 0x07);
        std::string out = shown(&r, bytes.substr(0, cut));
        out += shown(&r, bytes.substr(cut));
        EXPECT_EQ(out, "ab{0C}cd{07}\n") << cut;
    }
}

TEST(Attributes, ALongSequenceIsText)
{
    attribute_reader r;
    attributes_open(&r, 0x07);
    std::string runaway = "\033[" + std::string(200, '1') + "x";
    EXPECT_EQ(shown(&r, runaway + "\033[32mok"), runaway + "{02}ok");
}

}  // namespace
