// Where huecap.exe lives, from the system (GetModuleFileNameW); programs
// themselves are found by the runner, as cmd.exe finds them.
#include "selfpath.h"

#include <errno.h>
#include <string.h>

#include "platform.h"

char *find_program(const char *name)
{
    return strdup(name);
}

void note_program_name(const char *)
{
}

int program_folder(char *dir, size_t size)
{
    if (executable_path(dir, size) != 0)
        return -1;
    char *slash = strrchr(dir, '/');
    if (!slash)
        return -1;
    *slash = '\0';
    return 0;
}
