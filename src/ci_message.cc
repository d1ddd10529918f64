/*
 * Finds the code or option a message names, and the part of an absolute path below a folder. The
 * search tries the kind's words first and turns to a bracket at the end of the message only when
 * they hold no code. A code found is copied with a NUL into the caller's buffer, while a path
 * comes back as a pointer into the one passed in.
 */
#include "ci_message.h"

#include <string.h>

namespace {

bool letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool code_character(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool option_character(char c)
{
    return letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '=' || c == '+' ||
           c == '.';
}

size_t taken(const char *p, size_t n, char *code)
{
    // A name too long for the buffer and its NUL counts as none instead of being cut: 127
    // characters fit, 128 do not.
    if (n == 0 || n >= ci_code_max)
        return 0;
    memcpy(code, p, n);
    code[n] = '\0';
    return n;
}

// What gcc and clang put between the brackets, as the option it names.
size_t warning_option(const char *p, size_t n, char *code)
{
    const char *comma = (const char *)memchr(p, ',', n);
    if (comma) {
        size_t skip = (size_t)(comma - p) + 1;
        p += skip;
        n -= skip;
    }
    if (n < 3 || p[0] != '-' || p[1] != 'W')
        return 0;
    for (size_t i = 2; i < n; i++)
        if (!option_character(p[i]))
            return 0;
    // Drops "error=" but keeps "-W": "-Werror=unused" is 14 long and gives "-Wunused", 14 - 6 = 8.
    if (n > 8 && memcmp(p, "-Werror=", 8) == 0) {
        if (n - 6 >= ci_code_max)
            return 0;
        memcpy(code, "-W", 2);
        memcpy(code + 2, p + 8, n - 8);
        code[n - 6] = '\0';
        return n - 6;
    }
    return taken(p, n, code);
}

}  // namespace

size_t ci_code(const char *head, size_t head_length, const char *words, size_t words_length,
               char code[ci_code_max])
{
    code[0] = '\0';
    // The kind's words ("fatal error"), then "[CODE]" or " CODE" and the colon.
    size_t i = 0;
    for (;;) {
        while (i < head_length && letter(head[i]))
            i++;
        // Only a lower-case letter after the blank carries the kind on, so "fatal error C1083:"
        // stops at the blank before "C".
        if (i + 1 < head_length && head[i] == ' ' && head[i + 1] >= 'a' && head[i + 1] <= 'z')
            i++;
        else
            break;
    }
    if (i < head_length && (head[i] == '[' || head[i] == ' ')) {
        char close = head[i] == '[' ? ']' : ':';
        size_t start = ++i;
        while (i < head_length && code_character(head[i]))
            i++;
        if (i > start && i < head_length && head[i] == close)
            return taken(head + start, i - start, code);
    }

    while (words_length && words[words_length - 1] == ' ')
        words_length--;
    if (words_length < 2 || words[words_length - 1] != ']')
        return 0;
    for (size_t k = words_length - 1; k-- > 0;)
        if (words[k] == '[')
            return warning_option(words + k + 1, words_length - 2 - k, code);
    return 0;
}

const char *ci_inside(const char *folder, const char *absolute, size_t absolute_length)
{
    size_t w = strlen(folder);
    if (w == 0 || absolute_length == 0 || absolute[0] != '/')
        return 0;
    if (w == 1)
        return absolute_length > 1 ? absolute + 1 : 0;
    // The "/" at w keeps "/a/bc/x" from counting as inside "/a/b"; the folder itself gives null.
    if (absolute_length > w + 1 && memcmp(absolute, folder, w) == 0 && absolute[w] == '/')
        return absolute + w + 1;
    return 0;
}
