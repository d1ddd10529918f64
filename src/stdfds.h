// The standard descriptors at start.
#pragma once

// Opens /dev/null on whichever of descriptors 0, 1 and 2 is closed, so
// that no file huecap opens later takes their place and gets written by
// the compiler or read as its input. Returns 0, or -1 with errno set.
int open_missing_standard_descriptors(void);
