#include "folder.h"

#include <stdlib.h>
#include <string.h>

#include "distinct.h"
#include "platform.h"
#include "report.h"
#include "text.h"

namespace {

char *copy_of(const char *text)
{
    char *copy = strdup(text);
    if (!copy)
        die("Out of memory!");
    return copy;
}

// Windows takes either slash between the parts of a path.
bool is_separator(char c)
{
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// When path[0..length) is absolute, writes its root into out ("/"; on
// Windows "C:/" for C:\x, "//" for a share, folder's drive for \x) and
// returns how much of path it is; else -1.
long take_root(const char *path, size_t length, const char *folder, char *out, size_t *n)
{
#ifdef _WIN32
    char c = length > 0 ? path[0] : 0;
    if (((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && length >= 2 && path[1] == ':' &&
        (length == 2 || is_separator(path[2]))) {
        memcpy(out, path, 2);
        out[2] = '/';
        *n = 3;
        return length == 2 ? 2 : 3;
    }
    if (length >= 2 && is_separator(path[0]) && is_separator(path[1])) {
        memcpy(out, "//", 2);
        *n = 2;
        return 2;
    }
    if (length >= 1 && is_separator(path[0]) && folder[0] && folder[1] == ':') {
        take_root(folder, 2, "", out, n);
        return 1;
    }
    if (length >= 1 && path[0] == '\\') {
        out[0] = '/';
        *n = 1;
        return 1;
    }
#else
    (void)folder;
#endif
    if (length == 0 || path[0] != '/')
        return -1;
    out[0] = '/';
    *n = 1;
    return 1;
}

// Appends the parts of path[0..length) to out[0..*n), which is a root
// (out[0..root)) or an absolute path without a slash at its end.
bool add_parts(const char *path, size_t length, char *out, size_t *n, size_t root)
{
    size_t i = 0;
    while (i < length) {
        while (i < length && is_separator(path[i]))
            i++;
        size_t start = i;
        while (i < length && !is_separator(path[i]))
            i++;
        size_t part = i - start;
        if (part == 0 || (part == 1 && path[start] == '.'))
            continue;
        if (part == 2 && path[start] == '.' && path[start + 1] == '.') {
            while (*n > root && out[*n - 1] != '/')
                (*n)--;
            if (*n > root)
                (*n)--;
            continue;
        }
        bool slash = *n > root;
        if (*n + slash + part >= PATH_MAX)
            return false;
        if (slash)
            out[(*n)++] = '/';
        memcpy(out + *n, path + start, part);
        *n += part;
    }
    return true;
}

// The folder in quotes at s[0..n): make 4 writes '...', make 3 and ninja
// `...', and some translations of make the curly quotes.
bool quoted_folder(const char *s, size_t n, size_t *start, size_t *length)
{
    size_t open = 0, close = 0;
    if (n >= 1 && (s[0] == '\'' || s[0] == '`'))
        open = 1;
    else if (starts_with(s, n, "\xe2\x80\x98"))
        open = 3;
    if (n >= open + 1 && s[n - 1] == '\'')
        close = 1;
    else if (n >= open + 3 && memcmp(s + n - 3, "\xe2\x80\x99", 3) == 0)
        close = 3;
    if (!open || !close || n <= open + close)
        return false;
    *start = open;
    *length = n - open - close;
    return true;
}

// A folder entered goes to the end of the ones kept, once.
void note_entered(folder_stack *s, const char *folder)
{
    size_t i = 0;
    while (i < s->entered_count && strcmp(s->entered[i], folder) != 0)
        i++;
    char *kept;
    if (i < s->entered_count) {
        kept = s->entered[i];
    } else if (s->entered_count == folders_entered_max) {
        free(s->entered[0]);
        kept = copy_of(folder);
        i = 0;
    } else {
        kept = copy_of(folder);
        s->entered_count++;
    }
    memmove(s->entered + i, s->entered + i + 1, (s->entered_count - 1 - i) * sizeof s->entered[0]);
    s->entered[s->entered_count - 1] = kept;
}

void forget(folder_stack *s, size_t i)
{
    free(s->folders[i]);
    memmove(s->folders + i, s->folders + i + 1, (s->depth - i) * sizeof s->folders[0]);
    memmove(s->by_ninja + i, s->by_ninja + i + 1, (s->depth - i) * sizeof s->by_ninja[0]);
    s->depth--;
}

void enter(folder_stack *s, const char *folder, bool by_ninja)
{
    if (s->depth == folder_depth_max)
        forget(s, 1);
    s->depth++;
    s->folders[s->depth] = copy_of(folder);
    s->by_ninja[s->depth] = by_ninja;
    note_entered(s, folder);
}

// The innermost folder of that name goes, and with it the folders ninja
// went into from it, which say nothing when ninja is done. A name that is
// not there changes nothing: make wrote it, so its Entering line was lost.
// A relative name is taken from the folder each one was entered from.
void leave(folder_stack *s, const char *folder, size_t length)
{
    for (size_t i = s->depth; i >= 1; i--) {
        char resolved[PATH_MAX];
        if (!resolve_path(s->folders[i - 1], folder, length, resolved) ||
            strcmp(s->folders[i], resolved) != 0)
            continue;
        forget(s, i);
        while (i <= s->depth && s->by_ninja[i])
            forget(s, i);
        return;
    }
}

}  // namespace

int resolve_path(const char *folder, const char *path, size_t length, char out[PATH_MAX])
{
    size_t n = 0;
    long from = take_root(path, length, folder, out, &n);
    size_t root = n;
    if (from < 0) {
        size_t folder_length = strlen(folder);
        from = take_root(folder, folder_length, "", out, &n);
        if (from < 0) {
            out[0] = '/';
            n = 1;
            from = 0;
        }
        root = n;
        if (!add_parts(folder + from, folder_length - (size_t)from, out, &n, root))
            return 0;
        from = 0;
    }
    if (!add_parts(path + from, length - (size_t)from, out, &n, root))
        return 0;
    out[n] = '\0';
    return 1;
}

bool path_is_absolute(const char *path, size_t length)
{
    char root[4];
    size_t n;
    return take_root(path, length, "", root, &n) >= 0;
}

void folders_open(folder_stack *s, const char *working_folder)
{
    memset(s, 0, sizeof *s);
    s->folders[0] = copy_of(working_folder);
}

void folders_close(folder_stack *s)
{
    for (size_t i = 0; i <= s->depth; i++)
        free(s->folders[i]);
    for (size_t i = 0; i < s->entered_count; i++)
        free(s->entered[i]);
    memset(s, 0, sizeof *s);
}

bool file_there(const char *folder, const char *name, size_t length)
{
    char path[PATH_MAX];
    return resolve_path(folder, name, length, path) && is_regular_file(path);
}

const char *folders_find(folder_stack *s, const char *name, size_t length)
{
    bool absolute = path_is_absolute(name, length);
    // An absolute name is the same file whatever the folders.
    uint64_t key = fingerprint_add(fingerprint_start(), (const char *)&s->generation,
                                   absolute ? 0 : sizeof s->generation);
    key = fingerprint_add(key, name, length);
    key = key ? key : 1;
    // The high bits of a multiple are mixed from all of the key's: its low
    // bits alone repeat over names that differ in a byte or two.
    found_file *set = s->cache[((key * 0x9e3779b97f4a7c15ull) >> 32) % folder_cache_sets];
    found_file *slot = set;
    for (size_t way = 0; way < folder_cache_ways; way++) {
        if (set[way].key == key) {
            set[way].used = ++s->cache_uses;
            return set[way].folder;
        }
        if (set[way].used < slot->used)
            slot = &set[way];
    }
    const char *found = 0;
    if (absolute) {
        if (file_there("/", name, length))
            found = s->folders[0];
    } else {
        for (size_t i = s->depth + 1; i-- > 0 && !found;)
            if (file_there(s->folders[i], name, length))
                found = s->folders[i];
        for (size_t i = s->entered_count; i-- > 0 && !found;)
            if (file_there(s->entered[i], name, length))
                found = s->entered[i];
    }
    // The folders an absolute name was found with may change; its key does
    // not, so it keeps the working folder, which stays.
    *slot = found_file{key, found, ++s->cache_uses};
    return found;
}

const char *folder_now(const folder_stack *s)
{
    return s->folders[s->depth];
}

int folders_line(folder_stack *s, const char *line, size_t length)
{
    // A program's name, maybe a level in brackets, ": ".
    size_t name = 0;
    while (name < length && line[name] != ':' && line[name] != '[' && line[name] != ' ')
        name++;
    if (name == 0)
        return 0;
    size_t i = name;
    if (i < length && line[i] == '[') {
        size_t digits = ++i;
        while (i < length && line[i] >= '0' && line[i] <= '9')
            i++;
        if (i == digits || i >= length || line[i] != ']')
            return 0;
        i++;
    }
    // Most lines are told from make's and ninja's by a byte or two: a
    // compiler's message goes on with a number or "In function".
    if (i + 2 >= length || line[i] != ':' || line[i + 1] != ' ' ||
        (line[i + 2] != 'E' && line[i + 2] != 'L'))
        return 0;
    i += 2;
    bool entering;
    if (starts_with(line + i, length - i, "Entering directory "))
        entering = true;
    else if (starts_with(line + i, length - i, "Leaving directory "))
        entering = false;
    else
        return 0;
    i += entering ? 19 : 18;
    size_t start, folder_length;
    if (!quoted_folder(line + i, length - i, &start, &folder_length))
        return 0;
    const char *folder = line + i + start;

    bool ninja = name == 5 && memcmp(line, "ninja", 5) == 0;
    if (ninja && !entering)
        return 1;
    s->generation++;
    // A ninja that follows another one was started where that one was.
    if (ninja && s->depth > 0 && s->by_ninja[s->depth])
        forget(s, s->depth);
    if (!entering) {
        leave(s, folder, folder_length);
        return 1;
    }
    char resolved[PATH_MAX];
    if (resolve_path(folder_now(s), folder, folder_length, resolved))
        enter(s, resolved, ninja);
    return 1;
}
