/*
 * Lets a message that ends at its place take its words from the next line: words_below saves
 * fallback words in before, and words_from_below later picks between them and that line.
 */
#include "words_below.h"

#include <string.h>

#include "text.h"

bool words_below(const line_reading &reading, const char *plain, size_t plain_length, size_t words,
                 char *before, size_t max, size_t *before_length)
{
    if ((reading.kind != LINE_ERROR && reading.kind != LINE_WARNING) || reading.summary ||
        !reading.located || words != plain_length)
        return false;
    size_t head = reading.place.span;
    while (head && plain[head - 1] == ' ')
        head--;
    // Blanks went first, so "panicked at " is "panicked at" by now and ends up as "panicked".
    if (head >= 3 && memcmp(plain + head - 3, " at", 3) == 0)
        head -= 3;
    size_t start = message_words(plain, head, 0);
    *before_length = cut_between_characters(plain + start, head - start, max);
    memcpy(before, plain + start, *before_length);
    return true;
}

bool words_from_below(const line_reading *under, const char *plain, size_t plain_length,
                      const char *before, size_t before_length, const char **words,
                      size_t *words_length)
{
    bool taken = under && (under->kind == LINE_PLAIN || under->kind == LINE_INFO);
    size_t skip = 0;
    while (taken && skip < plain_length && plain[skip] == ' ')
        skip++;
    // A blank line still counts as taken, but the words then come from before. The result points
    // into plain or before, so these must outlive it.
    if (taken && skip < plain_length) {
        *words = plain + skip;
        *words_length = plain_length - skip;
    } else {
        *words = before;
        *words_length = before_length;
    }
    return taken;
}
