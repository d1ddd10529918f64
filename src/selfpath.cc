/*
 * Searches PATH for the file a command name would run, and cuts the running program's own path
 * down to its folder. program_folder asks the system first; if that fails, it searches for the
 * name note_program_name stored, so that call must come before it.
 */
#include "selfpath.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform.h"

char *find_program(const char *name)
{
    if (strchr(name, '/'))
        return strdup(name);
    if (!*name) {
        errno = ENOENT;
        return 0;
    }
    const char *path = getenv("PATH");
    char fallback[256] = "/bin:/usr/bin";
    if (!path) {
        confstr(_CS_PATH, fallback, sizeof fallback);
        path = fallback;
    }
    int denied = 0;
    for (const char *dir = path;; dir++) {
        const char *end = dir;
        while (*end && *end != ':')
            end++;
        size_t n = (size_t)(end - dir);
        // An empty entry is the current folder.
        size_t size = n + strlen(name) + 3;
        // The 3 covers the slash, the NUL and the dot of an empty entry: for "cc" with n 0, "./cc"
        // takes 2 + 3 = 5 bytes.
        char *file = (char *)malloc(size);
        if (!file)
            return 0;
        if (n)
            snprintf(file, size, "%.*s/%s", (int)n, dir, name);
        else
            snprintf(file, size, "./%s", name);
        struct stat st;
        if (stat(file, &st) == 0 && S_ISREG(st.st_mode)) {
            if (access(file, X_OK) == 0)
                return file;
            // The search goes on, as a later folder may hold one that can be run.
            denied = 1;
        }
        free(file);
        // Tested only after the entry was tried, so "/bin:" also tries the empty entry after its
        // colon.
        if (!*end) {
            errno = denied ? EACCES : ENOENT;
            return 0;
        }
        dir = end;
    }
}

static const char *started_as;

void note_program_name(const char *argv0)
{
    started_as = argv0;
}

int program_folder(char *dir, size_t size)
{
    if (size < 2)
        return -1;
    if (executable_path(dir, size) != 0) {
        // Where the system does not tell, the name huecap was started by,
        // as the shell found it; its links followed, as the system's
        // answer would have them.
        char *file = started_as ? find_program(started_as) : 0;
        char *real = file ? realpath(file, 0) : 0;
        free(file);
        if (!real)
            return -1;
        size_t n = strlen(real);
        if (n >= size) {
            free(real);
            return -1;
        }
        memcpy(dir, real, n + 1);
        free(real);
    }
    char *slash = strrchr(dir, '/');
    if (!slash)
        return -1;
    // For "/cc" the cut moves to index 1, which leaves "/" and not an empty string.
    if (slash == dir)
        slash++;  // the root itself
    *slash = '\0';
    return 0;
}
