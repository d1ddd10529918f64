/*
 * Builds the temporary file's path and has mkostemp create it; name is both template and result,
 * as mkostemp replaces the six X's in place.
 */
#include "tempname.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>

const char *temp_folder(void)
{
    const char *dir = getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

int temp_file_create(char *name, size_t size, int *fd)
{
    int n = snprintf(name, size, "%s/huecap-XXXXXX", temp_folder());
    if (n < 0 || (size_t)n >= size) {
        errno = ENAMETOOLONG;
        return -1;
    }
    *fd = mkostemp(name, O_CLOEXEC);
    return *fd < 0 ? -1 : 0;
}
