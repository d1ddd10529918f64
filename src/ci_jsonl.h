// JSON lines for scripts and review tools: one object a message, in the
// form reviewdog reads as "rdjsonl", written as messages come so that a
// script can follow a build.
#pragma once

#include <stddef.h>

#include "ci_message.h"
#include "out_buffer.h"

// One line, ending in "\n"; notes[0..note_count) as related locations.
void jsonl_message(out_buffer *b, const ci_message *m, const ci_message *notes, size_t note_count);
