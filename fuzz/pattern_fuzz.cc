// Patterns of one's own on arbitrary lines: all the patterns tried in one
// pass must give the first that matches alone, pattern by pattern, and no
// pattern may compile into more instructions than it was counted. Each line
// of the input up to an empty one is a pattern, those after it are lines
// to match.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <re2/re2.h>
#include <re2/set.h>

#include "pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    std::string input((const char *)data, size);
    std::vector<std::string> texts, lines;
    bool in_lines = false;
    for (size_t start = 0; start <= input.size();) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        std::string piece = input.substr(start, end - start);
        start = end + 1;
        if (piece.find('\0') != std::string::npos)
            return 0;  // a line of the profile or of the output ends there
        if (!in_lines && piece.empty())
            in_lines = true;
        else
            (in_lines ? lines : texts).push_back(piece);
    }
    if (texts.empty() || texts.size() > 64)
        return 0;
    std::vector<const char *> pointers;
    for (const std::string &t : texts)
        pointers.push_back(t.c_str());
    char why[256];
    size_t refused;
    line_patterns *patterns = patterns_compile(pointers.data(), pointers.size(), &refused, why, sizeof why);
    if (!patterns) {
        if (refused >= texts.size() || !*why)
            abort();
        return 0;
    }
    // The truth: each pattern alone in a set of its own, as RE2 is to read
    // it, with the syntax the patterns are read in. Not RE2::PartialMatch:
    // in Latin-1 it misses matches that an alternation of a character and
    // itself twice has on that character alone ("\xe9|\xe9\xe9" on "\xe9").
    RE2::Options options;
    options.set_posix_syntax(true);
    options.set_perl_classes(true);
    options.set_word_boundary(true);
    options.set_one_line(true);
    options.set_dot_nl(true);
    options.set_never_capture(true);
    options.set_encoding(RE2::Options::EncodingLatin1);
    options.set_max_mem(patterns_memory_most);
    options.set_log_errors(false);
    std::vector<RE2::Set *> alone;
    for (const std::string &t : texts) {
        std::string as_re2;
        if (!pattern_as_re2(t.c_str(), &as_re2, why, sizeof why))
            abort();  // taken with the others, refused alone
        alone.push_back(new RE2::Set(options, RE2::UNANCHORED));
        if (alone.back()->Add(as_re2, 0) < 0 || !alone.back()->Compile())
            abort();  // taken with the others, refused alone
        // A pattern is refused by its count before it is compiled.
        RE2 re(as_re2, options);
        if (!re.ok() || re.ProgramSize() > pattern_instructions(as_re2.c_str()))
            abort();
    }
    for (const std::string &line : lines) {
        long expected = -1;
        for (size_t i = 0; i < alone.size() && expected < 0; i++)
            if (alone[i]->Match(line, 0))
                expected = (long)i;
        if (patterns_first_match(patterns, line.c_str()) != expected &&
            !patterns_matcher_spent(patterns))
            abort();
    }
    for (RE2::Set *set : alone)
        delete set;
    patterns_free(patterns);
    return 0;
}
