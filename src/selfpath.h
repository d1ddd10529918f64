// Where the running program lives, so that it finds its own files wherever
// it is installed.
#pragma once

#include <stddef.h>

// Puts the folder that holds the running executable (no trailing slash) in
// dir. Returns 0, or -1 when it is unknown or does not fit.
int program_folder(char *dir, size_t size);
