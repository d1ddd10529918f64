// Small pieces of reading and writing text that the recap, the
// annotations and the locations share.
#pragma once

#include <stddef.h>

// Whether s[0..n) starts with prefix.
bool starts_with(const char *s, size_t n, const char *prefix);

// The length of text[0..length) cut to at most max bytes, between UTF-8
// characters.
size_t cut_between_characters(const char *text, size_t length, size_t max);

// "1 error", "2 errors": n and the word for it. Returns what snprintf does.
int counted(char *out, size_t size, unsigned long n, const char *one, const char *many);

// "3 more errors and 1 more warning", "2 more warnings": what is left of
// each kind, leaving out a kind with none. Returns the length written.
size_t more_messages(char *out, size_t size, unsigned long errors, unsigned long warnings);
