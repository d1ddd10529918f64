// Where programs live: the file a shell runs for a name, and the folder of
// the running program, so that it finds its own files wherever it is
// installed.
#pragma once

#include <stddef.h>

// The file a shell runs for name: name itself when it holds a slash, else
// the first executable regular file of that name in a folder of PATH.
// Returns a string to free, or null with errno set: EACCES when only files
// that cannot be run were found, as a shell reports it.
char *find_program(const char *name);

// The name the running program was started by (argv[0]), kept for a
// system that does not tell where its executable is. huecap changes
// neither PATH nor its folder, so the name is found as the shell found it.
void note_program_name(const char *argv0);

// Puts the folder that holds the running executable (no trailing slash) in
// dir. Returns 0, or -1 when it is unknown or does not fit.
int program_folder(char *dir, size_t size);
