#include "tempname.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

const char *temp_folder(void)
{
    const char *dir = getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

int temp_file_name(char *name, size_t size)
{
    const char *dir = temp_folder();
    if (strpbrk(dir, " \t")) {
        errno = EINVAL;
        return -1;
    }
    int n = snprintf(name, size, "%s/huecap-XXXXXX", dir);
    if (n < 0 || (size_t)n >= size) {
        errno = ENAMETOOLONG;
        return -1;
    }
    int fd = mkstemp(name);
    if (fd < 0)
        return -1;
    close(fd);
    return 0;
}
