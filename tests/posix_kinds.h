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
    static regex_t we, info, make;
    static bool compiled =
        regcomp(&we, "^(.{1,}):([0-9]{1,}):(.{1,})$", REG_EXTENDED | REG_NOSUB) == 0 &&
        regcomp(&info, "^(.{1,}):(.{1,}):$", REG_EXTENDED | REG_NOSUB) == 0 &&
        regcomp(&make, "^make(.{0,})\\[([0-9]{1,})\\]:(.{1,})$", REG_EXTENDED | REG_NOSUB) == 0;
    if (!compiled)
        abort();
    if (regexec(&we, line, 0, nullptr, 0) == 0) {
        const char *rest = strchr(strchr(line, ':') + 1, ':') + 1;
        return strstr(rest, "warning:") ? LINE_WARNING : LINE_ERROR;
    }
    if (regexec(&info, line, 0, nullptr, 0) == 0)
        return LINE_INFO;
    if (regexec(&make, line, 0, nullptr, 0) == 0)
        return LINE_MAKE;
    return LINE_PLAIN;
}
