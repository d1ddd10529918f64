// Patterns of one's own on arbitrary lines: with its prefilter a pattern
// must match just the lines that regexec matches. The first line of the
// input is the pattern, the others are lines to match.
#include <regex.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    std::string input((const char *)data, size);
    size_t end = input.find('\n');
    std::string text = input.substr(0, end);
    // Long patterns, stacked quantifiers and nested intervals make the
    // library itself take time and memory without end (regcomp copies the
    // tree for each); what is tested here is the prefilter.
    size_t quantifiers = 0;
    for (char c : text)
        quantifiers += c == '*' || c == '+' || c == '?' || c == '{';
    if (text.size() > 32 || text.find('\0') != std::string::npos || quantifiers > 4 ||
        text.find('{') != text.rfind('{'))
        return 0;
    regex_t r;
    if (regcomp(&r, text.c_str(), REG_EXTENDED | REG_NOSUB) != 0)
        return 0;
    // Each input is a run of its own, with the matcher's time to match.
    pattern_matcher_renew();
    line_pattern p;
    char why[128];
    int refused = pattern_compile(&p, text.c_str(), why, sizeof why);
    if (refused == -1) {
        regfree(&r);
        return 0;  // costly for the library, and so never matched
    }
    if (refused != 0)
        abort();
    while (end != std::string::npos) {
        size_t next = input.find('\n', end + 1);
        std::string line = input.substr(end + 1, next == std::string::npos ? next : next - end - 1);
        // The matcher sees no longer line, but a literal is found in any.
        bool matcher_sees = strlen(line.c_str()) <= pattern_line_longest || p.form != NEEDS_MATCHER;
        if (matcher_sees &&
            pattern_matches(&p, line.c_str()) != (regexec(&r, line.c_str(), 0, nullptr, 0) == 0))
            abort();
        end = next;
    }
    regfree(&r);
    pattern_free(&p);
    return 0;
}
