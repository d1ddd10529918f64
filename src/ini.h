// A reader for values in profile files: sections headed "[name]" and lines
// "key = value"; lines starting with ';' or '#' are comments. Names compare
// exactly, case included. A UTF-8 byte-order mark at the start of the file
// is passed over, and a "\r" before a line end is whitespace. Uses nothing
// but the C library and POSIX.
#pragma once

#include <stddef.h>

// A profile is a few lines. A larger file is refused as if it could not be
// read, without being read when it tells its size, and read no further
// than this when it does not (as /proc files do not): a wrong file, a
// device or a sparse file of gigabytes, must not hold up its reader.
const size_t profile_size_limit = 1024 * 1024;

// Puts the value of keyname in section appname of the file filename into
// dest (destsize bytes, at least 1), cut to fit and always terminated, or
// else deflt (may be null, meaning ""). The first matching key wins.
// Returns the length of dest, or 0 when appname or keyname is null (dest
// untouched) or the file cannot be read, is not a regular file or is
// larger than profile_size_limit (dest holds the default; errno is EFBIG
// for a file too large).
int GetPrivateProfileString(const char *appname, const char *keyname, const char *deflt,
                            char *dest, size_t destsize, const char *filename);

// Calls each with the key and the value of every key line of section
// appname, in file order and in every block of the section, until each
// returns non-zero. Key and value are trimmed as GetPrivateProfileString
// trims them, and last only until each returns. Returns the number of key
// lines passed to each, or -1 when the file cannot be read as
// GetPrivateProfileString tells.
int profile_section_keys(const char *appname, const char *filename,
                         int (*each)(const char *key, const char *value, void *context),
                         void *context);

// The same for the key lines of every section, each with its section's
// name, in one reading of the file.
int profile_keys(const char *filename,
                 int (*each)(const char *section, const char *key, const char *value, void *context),
                 void *context);
