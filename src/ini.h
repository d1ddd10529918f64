// A reader for values in profile files: sections headed "[name]" and lines
// "key = value"; lines starting with ';' or '#' are comments. Names compare
// exactly, case included. Uses nothing but the C library and POSIX.
#pragma once

#include <stddef.h>

// Puts the value of keyname in section appname of the file filename into
// dest (destsize bytes, at least 1), cut to fit and always terminated, or
// else deflt (may be null, meaning ""). The first matching key wins.
// Returns the length of dest, or 0 when appname or keyname is null (dest
// untouched) or the file cannot be read or is not a regular file (dest
// holds the default).
int GetPrivateProfileString(const char *appname, const char *keyname, const char *deflt,
                            char *dest, size_t destsize, const char *filename);
