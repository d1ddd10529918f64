#include "location.h"

#include <stdlib.h>
#include <string.h>

#include "report.h"
#include "text.h"

namespace {

// Line and column numbers longer than this are no numbers a compiler gives,
// and would not fit an unsigned long everywhere.
const size_t digits_max = 9;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_upper(char c)
{
    return c >= 'A' && c <= 'Z';
}

// The digits at s[i..n): how many, and their value.
size_t read_number(const char *s, size_t i, size_t n, unsigned long *value)
{
    size_t k = i;
    unsigned long v = 0;
    while (k < n && is_digit(s[k]) && k - i < digits_max + 1)
        v = v * 10 + (unsigned long)(s[k++] - '0');
    if (k - i > digits_max || (k < n && is_digit(s[k])))
        return 0;
    *value = v;
    return k - i;
}

// "12:30:45: ..." names no file "12": the word before the line number is
// a clock's when it holds nothing but digits and colons.
bool ends_in_clock_word(const char *s, size_t end)
{
    size_t k = end;
    while (k > 0 && (is_digit(s[k - 1]) || s[k - 1] == ':'))
        k--;
    return k == 0 || s[k - 1] == ' ';
}

// The first ":LINE:" with a file before it, and its column.
bool colon_location(const char *s, size_t n, message_place *p)
{
    const char *colon = (const char *)memchr(s, ':', n);
    for (; colon; colon = (const char *)memchr(colon + 1, ':', n - (size_t)(colon + 1 - s))) {
        size_t i = (size_t)(colon - s);
        unsigned long line;
        size_t digits = i > 0 ? read_number(s, i + 1, n, &line) : 0;
        size_t end = i + 1 + digits;
        if (digits == 0 || end >= n || s[end] != ':')
            continue;
        if (ends_in_clock_word(s, i))
            return false;
        unsigned long column = 0;
        size_t column_digits = read_number(s, end + 1, n, &column);
        if (column_digits && end + 1 + column_digits < n && s[end + 1 + column_digits] == ':')
            end += 1 + column_digits;
        else
            column = 0;
        *p = message_place{0, i, 0, end, line, column};
        return true;
    }
    return false;
}

// The first "(LINE)" or "(LINE,COL)" with a file before it and a colon
// after it, or a blank and a colon.
bool paren_location(const char *s, size_t n, message_place *p)
{
    const char *open = (const char *)memchr(s, '(', n);
    for (; open; open = (const char *)memchr(open + 1, '(', n - (size_t)(open + 1 - s))) {
        size_t i = (size_t)(open - s);
        unsigned long line, column = 0;
        size_t digits = i > 0 ? read_number(s, i + 1, n, &line) : 0;
        if (digits == 0)
            continue;
        size_t k = i + 1 + digits;
        if (k < n && s[k] == ',') {
            size_t column_digits = read_number(s, k + 1, n, &column);
            if (column_digits == 0)
                continue;
            k += 1 + column_digits;
        }
        if (k >= n || s[k] != ')')
            continue;
        size_t after = k + 1;
        if (after < n && s[after] == ' ')
            after++;
        if (after >= n || s[after] != ':')
            continue;
        *p = message_place{0, i, 0, k + 1, line, column};
        return true;
    }
    return false;
}

}  // namespace

size_t strip_escapes(const char *text, size_t length, char *out)
{
    size_t n = 0;
    size_t i = 0;
    while (i < length) {
        const char *esc = (const char *)memchr(text + i, '\033', length - i);
        size_t plain = esc ? (size_t)(esc - text) - i : length - i;
        memmove(out + n, text + i, plain);
        n += plain;
        i += plain;
        if (i >= length)
            break;
        i++;  // the ESC
        if (i >= length)
            break;
        char kind = text[i++];
        if (kind == '[') {
            // Parameters and intermediates, then one final byte.
            while (i < length && (unsigned char)text[i] >= 0x20 && (unsigned char)text[i] <= 0x3f)
                i++;
            if (i < length && (unsigned char)text[i] >= 0x40 && (unsigned char)text[i] <= 0x7e)
                i++;
        } else if ((unsigned char)kind >= 0x20 && (unsigned char)kind <= 0x2f) {
            // Intermediates, then one final byte: ESC "(B" and the like.
            while (i < length && (unsigned char)text[i] >= 0x20 && (unsigned char)text[i] <= 0x2f)
                i++;
            if (i < length)
                i++;
        } else if (kind == ']') {
            // Up to BEL or ESC "\".
            while (i < length && text[i] != '\007' && text[i] != '\033')
                i++;
            if (i < length && text[i] == '\007')
                i++;
            else if (i + 1 < length && text[i + 1] == '\\')
                i += 2;
        }
    }
    out[n] = '\0';
    return n;
}

int find_location(const char *line, size_t length, message_place *place)
{
    if (length == 0 || line[0] == ' ')
        return 0;
    message_place by_colon, by_paren;
    bool colon = colon_location(line, length, &by_colon);
    bool paren = paren_location(line, length, &by_paren);
    if (!colon && !paren)
        return 0;
    // Whichever ends first is the location; the other is in the message.
    if (colon && (!paren || by_colon.span_length < by_paren.span_length))
        *place = by_colon;
    else
        *place = by_paren;
    return 1;
}

int find_pointer(const char *line, size_t length, message_place *place)
{
    size_t i = 0;
    while (i < length && line[i] == ' ')
        i++;
    if (!starts_with(line + i, length - i, "--> ") && !starts_with(line + i, length - i, "::: "))
        return 0;
    size_t start = i + 4;
    // FILE:LINE:COL, read from its end: the file may hold colons.
    size_t numbers_start[2], count = 0;
    size_t k = length;
    while (count < 2) {
        size_t end = k;
        while (k > start && is_digit(line[k - 1]))
            k--;
        if (k == end || end - k > digits_max || k <= start + 1 || line[k - 1] != ':') {
            k = end;
            break;
        }
        numbers_start[count++] = k;
        k--;
    }
    if (count == 0)
        return 0;
    unsigned long first, second = 0;
    read_number(line, numbers_start[count - 1], length, &first);
    if (count == 2)
        read_number(line, numbers_start[0], length, &second);
    *place = message_place{start, k - start, start, length - start, first, second};
    return 1;
}

size_t message_words(const char *line, size_t length, const message_place *place)
{
    size_t i = 0;
    if (place) {
        i = place->span + place->span_length;
        if (i + 1 < length && line[i] == ' ' && line[i + 1] == ':')
            i += 2;
        else if (i < length && line[i] == ':')
            i++;
        while (i < length && line[i] == ' ')
            i++;
    }
    static const char *const kind_words[] = {
        "fatal error", "error", "warning", "note", "remark", "Error", "Warning",
    };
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
            // A code such as C2065 or TS2322.
            size_t code = k + 1;
            while (code < length && (is_digit(line[code]) || is_upper(line[code])))
                code++;
            if (code > k + 1 && code < length && line[code] == ':')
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

void text_buffer_free(text_buffer *b)
{
    free(b->bytes);
    b->bytes = 0;
    b->capacity = 0;
}

line_kind uncoloured(const char *line, size_t length, line_kind kind, text_buffer *scratch,
                     const char **plain, size_t *plain_length)
{
    if (kind != LINE_COLOURED && !memchr(line, '\033', length)) {
        *plain = line;
        *plain_length = length;
        return kind;
    }
    if (scratch->capacity < length + 1) {
        char *bigger = (char *)realloc(scratch->bytes, length + 1);
        if (!bigger)
            die("Out of memory!");
        scratch->bytes = bigger;
        scratch->capacity = length + 1;
    }
    *plain_length = strip_escapes(line, length, scratch->bytes);
    *plain = scratch->bytes;
    return kind == LINE_COLOURED ? classify_line(scratch->bytes) : kind;
}
