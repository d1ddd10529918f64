#include "ini.h"

#include <ctype.h>
#include <fcntl.h>
#include <stdio.h>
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

// Reads one line as fgets does, but a line too long for buf is still one
// line: what does not fit is dropped, never read as a line of its own.
static char *read_line(char *buf, int size, FILE *fp)
{
    // fgets ends what it read with a terminator, so a terminator in the
    // last byte means the buffer was filled, NUL bytes in the line or not.
    buf[size - 1] = 'x';
    if (!fgets(buf, size, fp))
        return 0;
    if (buf[size - 1] == '\0' && buf[size - 2] != '\n') {
        int c;
        while ((c = getc(fp)) != EOF && c != '\n')
            ;
    }
    return buf;
}

// Opens only a regular file (a symlink to one included): a FIFO or a
// device such as /dev/zero or a terminal would block the reader or never
// end. Opening without blocking keeps a FIFO with no writer from hanging
// the open itself.
static FILE *open_regular(const char *filename)
{
    int fd = open(filename, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return 0;
    }
    FILE *fp = fdopen(fd, "r");
    if (!fp)
        close(fd);
    return fp;
}

int GetPrivateProfileString(const char *appname, const char *keyname, const char *deflt,
                            char *dest, size_t destsize, const char *filename)
{
    if (!appname || !keyname)
        return 0;
    bounded_copy(dest, destsize, deflt ? deflt : "");

    FILE *fp = open_regular(filename);
    if (!fp)
        return 0;

    char buf[256];
    int in_section = 0;
    int got_key = 0;
    while (read_line(buf, sizeof buf, fp) && !got_key) {
        char *line = buf;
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
            in_section = strcmp(line + 1, appname) == 0;
            continue;
        }
        if (!in_section)
            continue;
        char *q = strchr(line, '=');
        if (!q)
            continue;
        *q++ = '\0';
        trim_end(line);
        if (strcmp(line, keyname) != 0)
            continue;
        while (is_space(*q))
            q++;
        bounded_copy(dest, destsize, q);
        got_key = 1;
    }
    // A file that cannot be read (an I/O error) is as good as none; dest
    // still holds the default.
    int unreadable = ferror(fp) && !got_key;
    fclose(fp);
    return unreadable ? 0 : (int)strlen(dest);
}
