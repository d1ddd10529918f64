// Names for temporary files.
#pragma once

#include <stddef.h>

// The folder for temporary files: $TMPDIR when set and not empty, else /tmp.
const char *temp_folder(void);

// Creates a fresh, empty file that only its owner may read or write, in
// temp_folder(), and puts its name in name (size bytes). Creating it at once
// leaves no window in which another user could plant a file or a symlink
// under that name. Returns 0, or -1 with errno set: ENAMETOOLONG when the
// name would not fit, EINVAL when the folder's name holds a blank (the
// command runner splits at blanks), or the reason the file could not be made.
int temp_file_name(char *name, size_t size);
