/*
 * Moves an offset over the front of a message line, past the location if there is one and then
 * past a kind word with its code, copying nothing. The offset passes a kind word only once its
 * colon is found, so a line that merely begins like one keeps all its words.
 */
#include "location.h"

#include <string.h>

#include "text.h"

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_upper(char c)
{
    return c >= 'A' && c <= 'Z';
}

}  // namespace

size_t message_words(const char *line, size_t length, const message_place *place)
{
    size_t i = 0;
    if (place) {
        // MSVC's "foo.cpp(3) : error", blanks before the colon.
        i = place->span + place->span_length;
        size_t colon = i;
        while (colon < length && line[colon] == ' ')
            colon++;
        if (colon < length && line[colon] == ':')
            i = colon + 1;
        while (i < length && line[i] == ' ')
            i++;
    }
    static const char *const kind_words[] = {
        "fatal error", "error", "warning", "note", "info", "remark", "Error", "Warning",
        "Command line error", "Command line warning",
    };
    // None of these words begins another, so the first that matches decides: if what follows does
    // not fit, the search ends and i stands.
    for (const char *word : kind_words) {
        if (!starts_with(line + i, length - i, word))
            continue;
        size_t k = i + strlen(word);
        if (k < length && line[k] == '[') {
            const char *close = (const char *)memchr(line + k, ']', length - k);
            if (!close)
                break;
            k = (size_t)(close - line) + 1;
        } else if (k < length && line[k] == ' ') {
            // A code such as C2065 or TS2322, maybe blanks before the colon
            // ("error C2065 : x", "error : x").
            size_t code = k;
            // In "error C2065 : x" code reaches the colon at 12 and the words start at 14; in
            // "error in x" the small i stops it and k stays on the blank.
            while (code < length && line[code] == ' ')
                code++;
            while (code < length && (is_digit(line[code]) || is_upper(line[code])))
                code++;
            while (code < length && line[code] == ' ')
                code++;
            if (code < length && line[code] == ':')
                k = code;
        }
        if (k >= length || line[k] != ':')
            break;
        k++;
        while (k < length && line[k] == ' ')
            k++;
        return k;
    }
    return i;
}
