// The kinds of line as the POSIX matcher sees them with the three patterns
// that define them, compiled and run the plain way: the oracle that the
// hand-written matchers are held to.
#pragma once

#include <regex.h>
#include <stdlib.h>
#include <string.h>

#include "colour.h"

inline line_kind posix_line_kind(const char *line)
{
    // "warning:" anywhere after the second colon, as a pattern of its own
    // rather than the classifier's way of finding it.
    static regex_t we, warning, info, make;
    static bool compiled =
        regcomp(&we, "^(.{1,}):([0-9]{1,}):(.{1,})$", REG_EXTENDED | REG_NOSUB) == 0 &&
        regcomp(&warning, "^[^:]*:[^:]*:.*warning:", REG_EXTENDED | REG_NOSUB) == 0 &&
        regcomp(&info, "^(.{1,}):(.{1,}):$", REG_EXTENDED | REG_NOSUB) == 0 &&
        regcomp(&make, "^make(.{0,})\\[([0-9]{1,})\\]:(.{1,})$", REG_EXTENDED | REG_NOSUB) == 0;
    if (!compiled)
        abort();
    if (regexec(&we, line, 0, nullptr, 0) == 0)
        return regexec(&warning, line, 0, nullptr, 0) == 0 ? LINE_WARNING : LINE_ERROR;
    if (regexec(&info, line, 0, nullptr, 0) == 0)
        return LINE_INFO;
    if (regexec(&make, line, 0, nullptr, 0) == 0)
        return LINE_MAKE;
    return LINE_PLAIN;
}

// Whether line holds a mark of the newer kinds, written as patterns of
// their own rather than the classifier's way of finding them.
enum newer_mark { POINTER_MARK, NOTE_MARK, ERROR_MARK, WARNING_MARK, CHAIN_MARK, MARKS };
inline bool holds_mark(const char *line, newer_mark mark)
{
    static const char *const patterns[MARKS] = {
        "^[ \t]+(--> |::: |File \")",
        "^(note|help):|\\([0-9]+(,[0-9]+)?\\) ?: note",
        ("^(error(\\[[^]]*\\])?|fatal error|Error):|\\([0-9]+(,[0-9]+)?\\) ?: (fatal )?error"
         "|^([A-Za-z_][A-Za-z0-9_.]*)?(Error|Exception): |^CMake Error[ :]"
         "|^-- Configuring incomplete, errors occurred!|^FAILED: |^ninja: build stopped: "
         "|^[0-9]+ .*errors? generated\\.$"),
        ("^(warning(\\[[^]]*\\])?|Warning):|\\([0-9]+(,[0-9]+)?\\) ?: warning"
         "|^CMake (Deprecation )?Warning[ :]|^[0-9]+ warnings? generated\\.$"),
        "^(In file included from |[ \t]+from ).*:[0-9]+,$",
    };
    static regex_t compiled[MARKS];
    static bool ready = [] {
        for (int m = 0; m < MARKS; m++)
            if (regcomp(&compiled[m], patterns[m], REG_EXTENDED | REG_NOSUB) != 0)
                return false;
        return true;
    }();
    if (!ready)
        abort();
    return regexec(&compiled[mark], line, 0, nullptr, 0) == 0;
}

// Whether kind is what the three patterns give for line or else one of the
// kinds they do not know, with the mark in the line that it needs. This
// holds the new kinds only to where they may differ from the patterns;
// which kind a line then has is written out by hand in the tests.
inline bool agrees_with_posix(const char *line, line_kind kind)
{
    auto holds = [line](const char *text) { return strstr(line, text) != nullptr; };
    if (holds("\033["))
        return kind == LINE_COLOURED;
    line_kind posix = posix_line_kind(line);
    if (kind == posix)
        return true;
    bool left_plain = posix == LINE_PLAIN || posix == LINE_INFO;
    switch (kind) {
    case LINE_NOTE:
        if (holds_mark(line, POINTER_MARK))
            return posix != LINE_MAKE;
        return (posix == LINE_ERROR && (holds("note:") || holds("  ") || holds(" \t") ||
                                        holds("\t ") || holds("\t\t"))) ||
               (left_plain && holds_mark(line, NOTE_MARK));
    case LINE_ERROR:
        return left_plain && (holds(": error: ") || holds(": fatal error: ") ||
                              holds(": cannot find ") || holds(": undefined reference to ") ||
                              holds_mark(line, ERROR_MARK));
    case LINE_WARNING:
        return left_plain && (holds(": warning: ") || holds_mark(line, WARNING_MARK));
    case LINE_INFO:
        return posix == LINE_PLAIN && holds_mark(line, CHAIN_MARK);
    default:
        return false;
    }
}
