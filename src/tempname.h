// The capture file.
#pragma once

#include <stddef.h>

// The folder for temporary files: $TMPDIR when set and not empty, else /tmp.
const char *temp_folder(void);

// Creates a fresh, empty file that only its owner may read or write, in
// temp_folder(), puts its name in name (size bytes) and its descriptor,
// open for reading and writing and closed on exec, in *fd. Creating it at
// once leaves no window in which another user could plant a file or a
// symlink under that name. Returns 0, or -1 with errno set: ENAMETOOLONG
// when the name would not fit, or the reason the file could not be made.
int temp_file_create(char *name, size_t size, int *fd);
