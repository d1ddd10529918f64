// Fuzz input as a file that the code under test reads.
#pragma once

#include <stddef.h>
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

// Puts data in an anonymous in-memory file and returns its descriptor, or
// -1; the same file serves every input.
inline int memory_file(const unsigned char *data, size_t size)
{
    static int fd = -1;
    if (fd < 0)
        fd = memfd_create("fuzz-input", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != (ssize_t)size)
        return -1;
    return fd;
}

// The same, and the file's name (for code that opens by name) in path.
inline int memory_file(const unsigned char *data, size_t size, char *path, size_t path_size)
{
    int fd = memory_file(data, size);
    if (fd < 0)
        return -1;
    snprintf(path, path_size, "/proc/self/fd/%d", fd);
    return 0;
}
