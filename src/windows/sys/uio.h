// writev for the Windows build's portable files: the pieces go out one
// after another, as Windows has no gathering write for a file descriptor.
#pragma once

#include <stddef.h>
#include <sys/types.h>

struct iovec {
    void *iov_base;
    size_t iov_len;
};

ssize_t writev(int fd, const struct iovec *pieces, int count);
