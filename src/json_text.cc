/*
 * Writes text as a quoted JSON string in one pass, copying plain ASCII in runs and decoding
 * whatever stops a run one character at a time.
 */
#include "json_text.h"

#include <stdio.h>

void json_string(out_buffer *b, const char *text, size_t length)
{
    out_char(b, '"');
    size_t i = 0;
    while (i < length) {
        // Most of any text: printable ASCII, taken a run at a time.
        size_t run = i;
        while (run < length && (unsigned char)text[run] >= 0x20 && (unsigned char)text[run] < 0x7f &&
               text[run] != '"' && text[run] != '\\')
            run++;
        // Going back to the loop test keeps utf8_next from being called with no bytes left.
        if (run > i) {
            out_add(b, text + i, run - i);
            i = run;
            continue;
        }
        size_t size;
        long c = utf8_next(text + i, length - i, &size);
        if (c < 0) {
            out_text(b, "\xef\xbf\xbd");
        } else if (c == '"' || c == '\\') {
            out_char(b, '\\');
            out_char(b, (char)c);
        } else if (c == '\n') {
            out_text(b, "\\n");
        } else if (c == '\r') {
            out_text(b, "\\r");
        } else if (c == '\t') {
            out_text(b, "\\t");
        } else if (c < 0x20 || c == 0x7f) {
            char code[16];
            snprintf(code, sizeof code, "\\u%04lx", (unsigned long)c);
            out_text(b, code);
        } else {
            out_add(b, text + i, size);
        }
        // Malformed input advances by size too, so utf8_next must set it above zero even then.
        i += size;
    }
    out_char(b, '"');
}
