#include "config.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "colour.h"
#include "ini.h"
#include "report.h"
#include "selfpath.h"
#include "stricmp.h"

static const size_t path_size = 512;
static const char *const config_name = "huecap.cfg";
static const char *const shared_folder = "share/huecap";

static const struct {
    const char *name;
    int colour;
} colour_names[] = {
    {"BLACK", 0}, {"BLUE", 1}, {"GREEN", 2}, {"CYAN", 3}, {"RED", 4}, {"MAGENTA", 5},
    {"BROWN", 6},
    {"LIGHTGRAY", 7}, {"LIGHT-GRAY", 7}, {"LIGHTGREY", 7}, {"LIGHT-GREY", 7},
    {"DARKGRAY", 8}, {"DARK-GRAY", 8}, {"DARKGREY", 8}, {"DARK-GREY", 8},
    {"LIGHTBLUE", 9}, {"LIGHT-BLUE", 9},
    {"LIGHTGREEN", 10}, {"LIGHT-GREEN", 10},
    {"LIGHTCYAN", 11}, {"LIGHT-CYAN", 11},
    {"LIGHTRED", 12}, {"LIGHT-RED", 12},
    {"LIGHTMAGENTA", 13}, {"LIGHT-MAGENTA", 13},
    {"YELLOW", 14},
    {"WHITE", 15},
};

int colour_str2int(const char *name)
{
    for (const auto &entry : colour_names)
        if (stricmp(name, entry.name) == 0)
            return entry.colour;
    return -1;
}

static int fits(int n, size_t size)
{
    return n >= 0 && (size_t)n < size;
}

int config_candidate(config_place place, char *filename, size_t size)
{
    switch (place) {
    case CONFIG_CURRENT_FOLDER: {
        char cwd[path_size];
        if (!getcwd(cwd, sizeof cwd))
            return -1;
        return fits(snprintf(filename, size, "%s/%s", cwd, config_name), size) ? 0 : -1;
    }
    case CONFIG_HOME: {
        const char *home = getenv("HOME");
        if (!home)
            return -1;
        return fits(snprintf(filename, size, "%s/%s", home, config_name), size) ? 0 : -1;
    }
    case CONFIG_TOOLCHAIN: {
        // No environment sets DJDIR here; then the install's own prefix,
        // the folder above the executable's, is the toolchain root.
        const char *root = getenv("DJDIR");
        char prefix[path_size];
        if (!root) {
            if (program_folder(prefix, sizeof prefix) != 0)
                return -1;
            char *slash = strrchr(prefix, '/');
            *slash = '\0';  // "/usr/bin" gives "/usr", "/bin" gives ""
            root = prefix;
        }
        return fits(snprintf(filename, size, "%s/%s/%s", root, shared_folder, config_name), size)
                   ? 0 : -1;
    }
    default:
        return -1;
    }
}

// printf into memory of the size the text needs; the caller's, to free.
static char *printed(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = vsnprintf(0, 0, format, args);
    va_end(args);
    char *text = n >= 0 ? (char *)malloc((size_t)n + 1) : 0;
    if (!text)
        die("Out of memory!");
    va_start(args, format);
    vsnprintf(text, (size_t)n + 1, format, args);
    va_end(args);
    return text;
}

// Why the profile reader gave no value: the default still in data means it
// read no file.
static char *unreadable_file(void)
{
    if (errno == EFBIG)
        return printed("the file is larger than %zu MiB", profile_size_limit >> 20);
    return printed("the file cannot be read");
}

// The keys of [kinds], in the order their patterns are tried: plain first,
// as an exception a user makes from any other kind of line, then the
// graver kinds before the lighter, so that a line that two patterns match
// takes the graver colour.
static const struct {
    const char *key;
    line_kind kind;
} kind_keys[] = {
    {"plain", LINE_PLAIN}, {"error", LINE_ERROR}, {"warning", LINE_WARNING},
    {"note", LINE_NOTE}, {"info", LINE_INFO}, {"make", LINE_MAKE},
};

// Each pattern costs every line a test: a profile from a cloned repository
// must not make that a burden on every compile.
static const size_t own_kinds_most = 64;

struct kinds_read {
    own_kind *list;  // in file order
    size_t count, capacity;
    char *why;       // once a line is wrong
};

static int add_own_kind(const char *key, const char *value, void *context)
{
    kinds_read *read = (kinds_read *)context;
    const line_kind *kind = 0;
    for (const auto &k : kind_keys)
        if (strcmp(key, k.key) == 0)
            kind = &k.kind;
    char reason[256] = "";
    if (kind && read->count == own_kinds_most) {
        read->why = printed("more than %zu patterns in [kinds]", own_kinds_most);
        return 1;
    }
    if (kind && *value) {
        if (read->count == read->capacity) {
            read->capacity = read->capacity ? read->capacity * 2 : 8;
            read->list = (own_kind *)realloc(read->list, read->capacity * sizeof *read->list);
            if (!read->list)
                die("Out of memory!");
        }
        own_kind *own = &read->list[read->count];
        own->kind = *kind;
        if (pattern_compile(&own->pattern, value, reason, sizeof reason) == 0) {
            read->count++;
            return 0;
        }
    }
    char *shown_key = shown_text(key), *shown_pattern = shown_text(value);
    if (!kind)
        read->why = printed("%s = %s: no such kind of line; the kinds are plain, error, warning, "
                            "note, info and make", shown_key, shown_pattern);
    else if (!*value)
        read->why = printed("%s is empty: give it a pattern", shown_key);
    else
        read->why = printed("%s = %s: not a pattern: %s", shown_key, shown_pattern, reason);
    free(shown_key);
    free(shown_pattern);
    return 1;
}

// Compiles the patterns of [kinds], if there is one, and hands them to the
// colouring in the order they are to be tried; the lines of one key keep
// their file order. Returns 0, or -1 with why.
static int load_own_kinds(const char *filename, char **why)
{
    kinds_read read = {0, 0, 0, 0};
    errno = 0;
    if (profile_section_keys("kinds", filename, add_own_kind, &read) < 0) {
        *why = unreadable_file();
        return -1;
    }
    if (read.why) {
        for (size_t i = 0; i < read.count; i++)
            pattern_free(&read.list[i].pattern);
        free(read.list);
        *why = read.why;
        return -1;
    }
    if (read.count == 0)
        return 0;
    own_kind *tried = (own_kind *)malloc(read.count * sizeof *tried);
    if (!tried)
        die("Out of memory!");
    size_t n = 0;
    for (const auto &k : kind_keys)
        for (size_t i = 0; i < read.count; i++)
            if (read.list[i].kind == k.kind)
                tried[n++] = read.list[i];
    free(read.list);
    own_kinds.list = tried;
    own_kinds.count = n;
    return 0;
}

int parse_config(char *buf, size_t bufsize, char **why)
{
    char filename[path_size] = {0};
    // Longer than any name, to show a wrong value whole.
    char data[256];
    int found = 0;

    *why = 0;
    for (int place = 0; place < CONFIG_PLACES && !found; place++)
        found = config_candidate((config_place)place, filename, sizeof filename) == 0 &&
                access(filename, R_OK) == 0;

    if (buf && bufsize) {
        if (found) {
            strncpy(buf, filename, bufsize - 1);
            buf[bufsize - 1] = '\0';
        } else {
            buf[0] = '\0';
        }
    }
    if (!found) {
        errno = ENOENT;
        return 0;
    }

    static const struct {
        const char *key;
        const char *deflt;
        int colours_t::*slot;
    } keys[] = {
        {"info", "cyan", &colours_t::info},
        {"warning", "yellow", &colours_t::warning},
        {"error", "lightred", &colours_t::error},
        {"make", "lightblue", &colours_t::make},
        {"note", "cyan", &colours_t::note},
    };
    for (const auto &k : keys) {
        errno = 0;
        if (GetPrivateProfileString("colours", k.key, k.deflt, data, sizeof data, filename) <= 0) {
            // The reader leaves the default in place of a file it cannot
            // read, and an empty value empty.
            *why = data[0] ? unreadable_file() : printed("%s is empty: give it a colour name", k.key);
            errno = EINVAL;
            return 0;
        }
        colours.*k.slot = colour_str2int(data);
        if (colours.*k.slot == -1) {
            char *shown = shown_text(data);
            *why = printed("%s = %s: not a colour name", k.key, shown);
            free(shown);
            errno = EINVAL;
            return 0;
        }
    }
    if (load_own_kinds(filename, why) != 0) {
        errno = EINVAL;
        return 0;
    }
    return 1;
}

void configure(int do_parse_config, int debug, char *config_file, size_t size)
{
    char *why;
    if (do_parse_config && !parse_config(config_file, size, &why) && errno != ENOENT) {
        perror(program_name);
        char *shown = shown_text(config_file);
        fprintf(stderr, "Configuration file: %s\n", shown);
        free(shown);
        warn("Unable to parse configuration file!");
        fprintf(stderr, "%s\n", why);
        free(why);
        exit(255);
    }
    if (debug) {
        char *shown = shown_text(config_file);
        printf("Using configuration file '%s'\n", shown);
        free(shown);
    }
}
