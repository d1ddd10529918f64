#include "selfpath.h"

#include <string.h>
#include <unistd.h>

int program_folder(char *dir, size_t size)
{
    if (size < 2)
        return -1;
    ssize_t n = readlink("/proc/self/exe", dir, size - 1);
    if (n <= 0 || (size_t)n >= size - 1)
        return -1;  // maybe cut short: a wrong folder is worse than none
    dir[n] = '\0';
    char *slash = strrchr(dir, '/');
    if (!slash)
        return -1;
    if (slash == dir)
        slash++;  // the root itself
    *slash = '\0';
    return 0;
}
