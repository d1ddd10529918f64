// The file-line, header and recursive make lines as three regular
// expressions see them, compiled and run by regcomp and regexec: an oracle
// the classifier's walk is held to, and the marks a line must hold for
// another rule to give it a kind the three do not.
#pragma once

#include <regex.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "classify.h"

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

// Whether line holds the mark of a rule beyond the three patterns, written
// as a pattern of its own rather than the classifier's way of finding it.
enum rule_mark {
    POINTER_MARK, NOTE_MARK, ERROR_MARK, WARNING_MARK, CHAIN_MARK, MAKE_STARS_MARK, FAILED_TARGET_MARK,
    MAKE_WAITING_MARK, CATEGORY_MARK, BARE_LOCATION_MARK, INFORMATION_MARK, QUIET_MARK, GMAKE_MARK,
    NINJA_STATUS_MARK, CONFIGURE_ERROR_MARK, MAKE_GAVE_UP_MARK, MSVC_WARNING_MARK, MSVC_NOTE_MARK, MARKS
};
// MSVC's and MSBuild's canonical form: a location in brackets or an
// origin that ends in a blank, its colon, maybe cl's "fatal " or "Command
// line ", in any case.
#define MSVC_AFTER_PLACE "\\([0-9]+([,-][0-9]+)*\\)[ \t]*:[ \t]*"
#define MSVC_AFTER_ORIGIN "[ \t]:[ \t]*"
#define MSVC_SUBCATEGORY "(([Ff][Aa][Tt][Aa][Ll]|[Cc][Oo][Mm][Mm][Aa][Nn][Dd] [Ll][Ii][Nn][Ee]) )?"
#define MSVC_ERROR MSVC_SUBCATEGORY "[Ee][Rr][Rr][Oo][Rr]"
#define MSVC_WARNING MSVC_SUBCATEGORY "[Ww][Aa][Rr][Nn][Ii][Nn][Gg]"

inline bool holds_mark(const char *line, rule_mark mark)
{
    static const char *const patterns[MARKS] = {
        ("^[ \t]+(--> |::: |File \"|= (note|help):|#[0-9]+ 0x"
         "|(at ([^ \t=].*)?|#[0-9]+ ([^ \t].*)?)[)0-9][ \t]*([{,][ \t]*)?$)"),
        "^(note|Note|help):|" MSVC_AFTER_PLACE MSVC_SUBCATEGORY "([Nn][Oo][Tt][Ee]|[Ii][Nn][Ff][Oo])",
        ("^(error(\\[[^]]*\\])?|fatal error|Error):|\\([0-9]+(,[0-9]+)?\\) ?: (fatal )?error"
         "|^([A-Za-z_][A-Za-z0-9_.]*)?(Error|Exception)( \\[[A-Za-z0-9_]*\\])?: |^CMake Error[ :]"
         "|^-- Configuring incomplete, errors occurred!|^FAILED: |^ninja: build stopped: "
         "|^[0-9]+ .*errors? generated\\.$|^[0-9]+ errors?$|^Found [0-9]+ errors?([ .]|$)"
         "| : (fatal )?error LNK[0-9]+:|^ERROR:|^==[0-9]+==ERROR:|: multiple definition of "
         "|: error adding symbols: |^[^ ]*: (internal compiler error|error while loading shared libraries): "
         "|^[^ ]*sh: .*: (command )?not found$|^Errors while running CTest$"
         "|^[^ ]*: all warnings being treated as errors$|^[^ ]*sh: (line )?[0-9]+: .|^fatal:"
         "|^SUMMARY: [A-Za-z0-9_]*Sanitizer:|^--- FAIL: |^FAIL( |$)|^\\[  FAILED  \\] "
         "|^test result: FAILED\\.|^test .* \\.\\.\\. FAILED$|^[^ \t]+ --- FAILED$"
         "|" MSVC_AFTER_PLACE MSVC_ERROR "|" MSVC_AFTER_ORIGIN MSVC_ERROR),
        ("^(warning(\\[[^]]*\\])?|Warning):|\\([0-9]+(,[0-9]+)?\\) ?: warning"
         "|^CMake (Deprecation )?Warning[ :]|^[0-9]+ warnings? generated\\.$|^[0-9]+ warnings?$"
         "| : warning LNK[0-9]+:|^WARNING:|^==[0-9]+==WARNING:|^\\(node:[0-9]+\\) (\\[[^]]*\\] )?[A-Za-z0-9_]*Warning:"
         "|^[^ ]*: WARNING: |" MSVC_AFTER_PLACE MSVC_WARNING "|" MSVC_AFTER_ORIGIN MSVC_WARNING),
        "^(In file included from |[ \t]+from ).*:[0-9]+,$",
        "^g?make[^ \t]*: \\*\\*\\* ",
        "^g?make[^ \t]*: \\*\\*\\* \\[.+\\] .",
        "^g?make[^ \t]*: \\*\\*\\* Waiting for unfinished jobs\\.\\.\\.\\.$",
        ("^.+:[0-9]+:([0-9]+:)? ([A-Za-z0-9_]*Warning|style|performance|portability):"
         "|^(configure|config\\.status):[0-9]+: WARNING:"),
        "^.+:[0-9]+:[0-9]+:$",
        "^.+:[0-9]+:([0-9]+:)? information:",
        ("^(configure|config\\.status):[0-9]+:|^.+:[0-9]+: Skipped$|^.+:[0-9]+: installing '"
         "|^.+:[0-9]+: recipe for target '.*' failed$"),
        "^gmake.*\\[[0-9]+\\]:.+$",
        "^\\[[0-9]+/[0-9]+\\] ",
        "^(configure|config\\.status):[0-9]+:([0-9]+:)? (error|WARNING):",
        "^g?make: Target '",
        MSVC_AFTER_PLACE MSVC_WARNING,
        MSVC_AFTER_PLACE MSVC_SUBCATEGORY "([Nn][Oo][Tt][Ee]|[Ii][Nn][Ff][Oo])",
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

// line with the colons of each time of day in it, H:MM:SS or HH:MM:SS
// with no colon or character of a name before it (but "T" after a digit)
// and no digit after it, made dots.
inline std::string without_times(const char *line)
{
    static regex_t time;
    static bool compiled =
        regcomp(&time, "^([01]?[0-9]|2[0-3]):[0-5][0-9]:([0-5][0-9]|60)([^0-9]|$)",
                REG_EXTENDED | REG_NOSUB) == 0;
    if (!compiled)
        abort();
    std::string dotted = line;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    auto name = [&](char c) {
        return digit(c) || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    for (size_t p = 0; line[p]; p++) {
        size_t hour = line[p + 1] == ':' ? 1 : line[p + 1] && line[p + 2] == ':' ? 2 : 0;
        char before = p > 0 ? line[p - 1] : ' ';
        bool iso = before == 'T' && p > 1 && digit(line[p - 2]);
        if (hour == 0 || before == ':' || (name(before) && !iso) ||
            regexec(&time, line + p, 0, nullptr, 0) != 0)
            continue;
        dotted[p + hour] = dotted[p + hour + 3] = '.';
    }
    return dotted;
}

// Whether kind is what the three patterns give for line or else one that
// another rule gives, with the mark in the line that the rule needs. This
// holds the other rules only to where they may differ from the patterns;
// which kind a line then has is written out by hand in the tests.
//
// Some lines the patterns read as files and lines are not, or not
// messages: a time of day is no file and line, so the patterns are given
// the line with its times' colons made dots; a location alone,
// "file:line:column:", is a header; Python's "x.py:6:
// DeprecationWarning:" is a warning; make's "***" lines are what their own
// rule says, a failed target's "*** [TARGET] ..." plain whether or not it
// names a makefile; lines that report no fault (autoconf's log, a skipped
// test, make 4.1's "recipe for target" line, ninja's status line) are
// plain; frames of stack traces are notes, a linter's severities their
// kinds, gmake's lines make's, and an MSVC location's category its kind
// though its message holds a FILE:LINE:.
inline bool agrees_with_posix(const char *line, line_kind kind)
{
    auto holds = [line](const char *text) { return strstr(line, text) != nullptr; };
    if (holds("\033["))
        return kind == LINE_COLOURED;
    if (holds_mark(line, MAKE_STARS_MARK))
        return kind == (holds_mark(line, FAILED_TARGET_MARK)   ? LINE_PLAIN
                        : holds_mark(line, MAKE_WAITING_MARK) ? LINE_MAKE
                                                               : LINE_ERROR);
    std::string timeless = without_times(line);
    line_kind posix = posix_line_kind(timeless.c_str());
    if (kind == posix)
        return true;
    bool left_plain = posix == LINE_PLAIN || posix == LINE_INFO;
    switch (kind) {
    case LINE_PLAIN:
        return holds_mark(line, NINJA_STATUS_MARK) ||
               (posix == LINE_ERROR && holds_mark(timeless.c_str(), QUIET_MARK) &&
                !holds_mark(timeless.c_str(), CONFIGURE_ERROR_MARK));
    case LINE_MAKE:
        return left_plain && (holds_mark(line, GMAKE_MARK) || holds_mark(line, MAKE_GAVE_UP_MARK));
    case LINE_NOTE:
        if (posix == LINE_ERROR && holds_mark(line, MSVC_NOTE_MARK))
            return true;
        if (holds_mark(line, POINTER_MARK))
            return posix != LINE_MAKE;
        if (posix == LINE_ERROR && holds_mark(timeless.c_str(), INFORMATION_MARK))
            return true;
        return (posix == LINE_ERROR && (holds("note:") || holds("  ") || holds(" \t") ||
                                        holds("\t ") || holds("\t\t"))) ||
               (left_plain && (holds(": note: ") || holds_mark(line, NOTE_MARK)));
    case LINE_ERROR:
        return left_plain && (holds(": error: ") || holds(": fatal error: ") ||
                              holds(": cannot find ") || holds(": undefined reference to ") ||
                              holds_mark(line, ERROR_MARK));
    case LINE_WARNING:
        return (left_plain && (holds(": warning: ") || holds_mark(line, WARNING_MARK))) ||
               (posix == LINE_ERROR && (holds_mark(timeless.c_str(), CATEGORY_MARK) ||
                                        holds_mark(line, MSVC_WARNING_MARK)));
    case LINE_INFO:
        return (posix == LINE_PLAIN && holds_mark(timeless.c_str(), CHAIN_MARK)) ||
               (posix == LINE_ERROR && holds_mark(timeless.c_str(), BARE_LOCATION_MARK));
    default:
        return false;
    }
}
