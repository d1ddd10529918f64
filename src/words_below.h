// A message whose line ends at its place has its words on the line under
// it: rustc's "thread 'main' (17649) panicked at src/main.rs:7:14:" over
// "index out of bounds: the len is 3 but the index is 5". Every reader of
// messages holds such a one for a line by these rules, so that the
// annotations and the CI formats all carry the same words.
#pragma once

#include <stddef.h>

#include "classify.h"

// Whether the message of a line (its reading, its text without escapes,
// and words, where its words begin) waits for the line under it: an error
// or a warning with a place and nothing after it. Then the words it falls
// back on, should no line of words come, go into before (max bytes at
// most, cut between characters) and their length into *before_length:
// those before its place, short of its " at " ("thread 'main' (17649)
// panicked").
bool words_below(const line_reading &reading, const char *plain, size_t plain_length, size_t words,
                 char *before, size_t max, size_t *before_length);

// The words of a message that waited, from the line under it (under null:
// the run ended): that line's, past its blanks, when it is a plain one,
// else (or when it is blank) before. Returns whether the line was its
// words, and so says nothing more.
bool words_from_below(const line_reading *under, const char *plain, size_t plain_length,
                      const char *before, size_t before_length, const char **words,
                      size_t *words_length);
