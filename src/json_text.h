// Text as a JSON string, for the reports that CI systems and review tools
// read: every byte of a compiler's line, whatever it holds, gives a string
// any JSON reader takes.
#pragma once

#include <stddef.h>

#include "out_buffer.h"

// text[0..length) between double quotes: '"' and '\' escaped, control
// characters (NUL, ESC, CR, LF, DEL, ...) as \uXXXX or their short forms,
// and a byte of no well-formed UTF-8 character as U+FFFD.
void json_string(out_buffer *b, const char *text, size_t length);
