// The POSIX calls that huecap's portable files make, for the Windows
// build: taken in front of every file (-include), so that those files
// stay as they are. Names, paths and the environment are UTF-8 inside
// huecap and wide characters at the system; a descriptor that is a console
// is a terminal.
#pragma once

#include <fcntl.h>
#include <io.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "compat_types.h"

char *huecap_getenv(const char *name);
int huecap_setenv(const char *name, const char *value, int overwrite);
int huecap_unsetenv(const char *name);
char *huecap_getcwd(char *buffer, size_t size);
char *huecap_realpath(const char *path, char *resolved);
int huecap_access(const char *path, int mode);
int huecap_open(const char *path, int flags, ...);
int huecap_isatty(int fd);
int huecap_write(int fd, const void *p, size_t n);
char *huecap_stpcpy(char *to, const char *from);
void *memmem(const void *haystack, size_t haystack_length, const void *needle, size_t needle_length);

#define getenv(name) huecap_getenv(name)
#define setenv(name, value, overwrite) huecap_setenv(name, value, overwrite)
#define unsetenv(name) huecap_unsetenv(name)
#define getcwd(buffer, size) huecap_getcwd(buffer, size)
#define realpath(path, resolved) huecap_realpath(path, resolved)
#define access(path, mode) huecap_access(path, mode)
#define open(...) huecap_open(__VA_ARGS__)
#define isatty(fd) huecap_isatty(fd)
#define write(fd, p, n) huecap_write(fd, p, n)
#define stpcpy(to, from) huecap_stpcpy(to, from)
