// Comparison of strings without regard to case, in the C locale.
#pragma once

int stricmp(const char *a, const char *b);
