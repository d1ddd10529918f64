#include "stdfds.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

int open_missing_standard_descriptors(void)
{
    // A program started without a console or handles (a service, a GUI
    // launcher) has no descriptors 0 to 2: they write to NUL.
    for (int fd = 0; fd <= 2; fd++) {
        if (_get_osfhandle(fd) != (intptr_t)INVALID_HANDLE_VALUE && _get_osfhandle(fd) != -2)
            continue;
        int null = _wopen(L"NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
        if (null < 0)
            return -1;
        if (null != fd) {
            _dup2(null, fd);
            _close(null);
        }
    }
    return 0;
}
