/*
 * Plugs closed standard descriptors with /dev/null.
 */
#include "stdfds.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

int open_missing_standard_descriptors(void)
{
    // Upwards, because with 0 and 2 both closed, starting at 2 would get 0 from open.
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // The lowest free descriptor is fd itself.
        int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null < 0)
            return -1;
        if (null != fd) {
            close(null);
            errno = EBADF;
            return -1;
        }
    }
    return 0;
}
