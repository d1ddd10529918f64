/*
 * Cuts UTF-8 text, tests prefixes and words counts; more_messages joins up to two phrases made by
 * counted.
 */
#include "text.h"

#include <stdio.h>
#include <string.h>

bool starts_with(const char *s, size_t n, const char *prefix)
{
    size_t k = strlen(prefix);
    return n >= k && memcmp(s, prefix, k) == 0;
}

size_t cut_between_characters(const char *text, size_t length, size_t max)
{
    if (length <= max)
        return length;
    length = max;
    // The byte just past the cut decides: while it continues a character, the cut steps back.
    // Cutting "a\xc3\xa9" to 2 finds 0xa9 there, so only "a" stays.
    while (length > 0 && ((unsigned char)text[length] & 0xc0) == 0x80)
        length--;
    return length;
}

int counted(char *out, size_t size, unsigned long n, const char *one, const char *many)
{
    return snprintf(out, size, "%lu %s", n, n == 1 ? one : many);
}

size_t more_messages(char *out, size_t size, unsigned long errors, unsigned long warnings)
{
    size_t n = 0;
    // Leaves an empty string when both counts are 0.
    out[0] = '\0';
    if (errors)
        n += (size_t)counted(out + n, size - n, errors, "more error", "more errors");
    if (errors && warnings)
        n += (size_t)snprintf(out + n, size - n, " and ");
    if (warnings)
        n += (size_t)counted(out + n, size - n, warnings, "more warning", "more warnings");
    return n;
}
