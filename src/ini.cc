#include "ini.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static void bounded_copy(char *dest, size_t destsize, const char *src)
{
    size_t length = strlen(src);
    if (length + 1 > destsize) {
        memcpy(dest, src, destsize - 1);
        dest[destsize - 1] = '\0';
    } else {
        memcpy(dest, src, length + 1);
    }
}

static int is_space(char c)
{
    return isspace((unsigned char)c);
}

static void trim_end(char *start)
{
    char *p = start + strlen(start);
    while (p > start && is_space(p[-1]))
        *--p = '\0';
}

// Opens only a regular file (a symlink to one included): a FIFO or a
// device such as /dev/zero or a terminal would block the reader or never
// end. Opening without blocking keeps a FIFO with no writer from hanging
// the open itself.
static int open_regular(const char *filename, struct stat *st)
{
    int fd = open(filename, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// The whole file, ended by a NUL that *size does not count, in a buffer to
// free; or null. Read whole, a line is never cut, whatever its length.
static char *read_profile(const char *filename, size_t *size)
{
    struct stat st;
    int fd = open_regular(filename, &st);
    if (fd < 0)
        return 0;
    if ((unsigned long long)st.st_size > profile_size_limit) {
        close(fd);
        errno = EFBIG;
        return 0;
    }
    // One byte over the limit tells a file that is larger than its size.
    // Reads of whole pages: /proc/self/pagemap takes no other.
    size_t room = 4096, length = 0;
    while (room < (size_t)st.st_size + 1)
        room *= 2;
    char *text = (char *)malloc(room + 1);
    while (text && length <= profile_size_limit) {
        if (length == room) {
            room *= 2;
            char *bigger = (char *)realloc(text, room + 1);
            if (!bigger) {
                free(text);
                text = 0;
                break;
            }
            text = bigger;
        }
        ssize_t n = read(fd, text + length, room - length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0) {
                free(text);
                text = 0;
            }
            break;
        }
        length += (size_t)n;
    }
    int err = errno;
    close(fd);
    if (text && length > profile_size_limit) {
        free(text);
        text = 0;
        err = EFBIG;
    }
    errno = err;
    if (!text)
        return 0;
    text[length] = '\0';
    *size = length;
    return text;
}

// Walks the lines of text (size bytes, changed in place), passing each key
// line of section appname, or of every section when appname is null. A NUL
// in a line ends what is read of it, as the line's end would.
static int section_keys(char *text, size_t size, const char *appname,
                        int (*each)(const char *section, const char *key, const char *value,
                                    void *context),
                        void *context)
{
    char *p = text, *end = text + size;
    if (size >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0)
        p += 3;
    const char *section = 0;
    int count = 0;
    while (p < end) {
        char *line = p;
        char *newline = (char *)memchr(p, '\n', (size_t)(end - p));
        p = newline ? newline + 1 : end;
        if (newline)
            *newline = '\0';
        while (is_space(*line))
            line++;
        if (*line == ';' || *line == '#')
            continue;
        trim_end(line);
        if (!*line)
            continue;
        size_t n = strlen(line);
        if (line[0] == '[' && line[n - 1] == ']') {
            line[n - 1] = '\0';
            section = line + 1;
            continue;
        }
        if (!section || (appname && strcmp(section, appname) != 0))
            continue;
        char *q = strchr(line, '=');
        if (!q)
            continue;
        *q++ = '\0';
        trim_end(line);
        while (is_space(*q))
            q++;
        count++;
        if (each(section, line, q, context))
            break;
    }
    return count;
}

static int walk_profile(const char *filename, const char *appname,
                        int (*each)(const char *section, const char *key, const char *value,
                                    void *context),
                        void *context)
{
    size_t size;
    char *text = read_profile(filename, &size);
    if (!text)
        return -1;
    int count = section_keys(text, size, appname, each, context);
    free(text);
    return count;
}

int profile_keys(const char *filename,
                 int (*each)(const char *section, const char *key, const char *value, void *context),
                 void *context)
{
    return walk_profile(filename, 0, each, context);
}

struct one_section {
    int (*each)(const char *key, const char *value, void *context);
    void *context;
};

static int key_of_section(const char *, const char *key, const char *value, void *context)
{
    one_section *wanted = (one_section *)context;
    return wanted->each(key, value, wanted->context);
}

int profile_section_keys(const char *appname, const char *filename,
                         int (*each)(const char *key, const char *value, void *context),
                         void *context)
{
    one_section wanted = {each, context};
    return walk_profile(filename, appname, key_of_section, &wanted);
}

struct wanted_key {
    const char *keyname;
    char *dest;
    size_t destsize;
};

static int take_value(const char *key, const char *value, void *context)
{
    wanted_key *wanted = (wanted_key *)context;
    if (strcmp(key, wanted->keyname) != 0)
        return 0;
    bounded_copy(wanted->dest, wanted->destsize, value);
    return 1;
}

int GetPrivateProfileString(const char *appname, const char *keyname, const char *deflt,
                            char *dest, size_t destsize, const char *filename)
{
    if (!appname || !keyname)
        return 0;
    bounded_copy(dest, destsize, deflt ? deflt : "");
    wanted_key wanted = {keyname, dest, destsize};
    if (profile_section_keys(appname, filename, take_value, &wanted) < 0)
        return 0;
    return (int)strlen(dest);
}
