// huecap.exe takes its arguments as wide characters and hands them on as
// UTF-8, which the rest of huecap reads.
#include <windows.h>

#include <stdlib.h>

#include "driver.h"
#include "windows/wide.h"

int wmain(int argc, wchar_t **wargv)
{
    char **argv = (char **)calloc((size_t)argc + 1, sizeof *argv);
    if (!argv)
        return 255;
    for (int i = 0; i < argc; i++)
        if (!(argv[i] = utf8_of(wargv[i])))
            return 255;
    return huecap_main(argc, argv);
}
