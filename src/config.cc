/*
 * Finds the first readable huecap.cfg in the working folder, the home folder or the toolchain's
 * share folder, and turns its keys into a configuration_t. The reader's callback only copies
 * values into a profile_read; after the reading the functions named ..._from judge the copies, and
 * the first one to object returns a malloc'ed reason that stops the rest. The result is built
 * aside and handed over once all of it has passed, so a refused profile leaves the built-in
 * settings. configure does this for the driver, ends the run on a refusal and lets HUECAP_LINKS
 * replace the link format.
 */
#include "config.h"

#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "colour.h"
#include "ini.h"
#include "platform.h"
#include "report.h"
#include "selfpath.h"
#include "stricmp.h"

// A longer path would be refused by the system.
static const size_t path_size = PATH_MAX;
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

// Case does not matter: "LightGrey" gives 7. The table's numbers run from 0 to 15, which leaves -1
// free to mean no match.
int colour_str2int(const char *name)
{
    for (const auto &entry : colour_names)
        if (stricmp(name, entry.name) == 0)
            return entry.colour;
    return -1;
}

// Judges snprintf's result: n is the length the whole text needs without its NUL, so n equal to
// size already means a cut path, and a negative n is an error.
static int fits(int n, size_t size)
{
    return n >= 0 && (size_t)n < size;
}

int config_candidate(config_place place, char *filename, size_t size)
{
    switch (place) {
    case CONFIG_CURRENT_FOLDER: {
        char cwd[path_size];
        // getcwd fails when the folder was removed or its path is too long for cwd; this place
        // then has no candidate and the search goes on with the next.
        if (!getcwd(cwd, sizeof cwd))
            return -1;
        return fits(snprintf(filename, size, "%s/%s", cwd, config_name), size) ? 0 : -1;
    }
    case CONFIG_HOME: {
        const char *home = home_folder();
        if (!home)
            return -1;
        return fits(snprintf(filename, size, "%s/%s", home, config_name), size) ? 0 : -1;
    }
    case CONFIG_TOOLCHAIN: {
        // No environment sets DJDIR here; then the install's own prefix,
        // the folder above the executable's, is the toolchain root.
        const char *root = getenv("DJDIR");
        // Declared outside the if below, since root may point into it until the path is printed.
        char prefix[path_size];
        if (!root) {
            if (program_folder(prefix, sizeof prefix) != 0)
                return -1;
            char *slash = strrchr(prefix, '/');
            *slash = '\0';  // "/usr/bin" gives "/usr", "/bin" gives ""
            root = prefix;
        }
        // With DJDIR set to /opt/dj the candidate is /opt/dj/share/huecap/huecap.cfg; an empty
        // prefix gives /share/huecap/huecap.cfg.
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
    // This pass writes nothing and only measures. It uses up args, so the list has to be started
    // again for the pass that writes.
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

// Why the profile reader read nothing.
static char *unreadable_file(void)
{
    // Works from the errno the reader left, so nothing that may change errno can come between the
    // two. The shift by 20 turns bytes into MiB.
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

// deflt stands in for a key the profile leaves out. These defaults repeat built_in_colours, which
// serves when there is no profile at all: change both together. slot is a pointer to member, so
// that one loop can fill every field.
static const struct {
    const char *key;
    const char *deflt;
    int colours_t::*slot;
} colour_keys[] = {
    {"info", "cyan", &colours_t::info},
    {"warning", "yellow", &colours_t::warning},
    {"error", "lightred", &colours_t::error},
    {"make", "lightblue", &colours_t::make},
    {"note", "cyan", &colours_t::note},
};
static const size_t colour_key_count = sizeof colour_keys / sizeof colour_keys[0];

// Each pattern costs every line a test: a profile from a cloned repository
// must not make that a burden on every compile.
static const size_t own_kinds_most = 64;

// What one reading of the profile gathers, to be judged once it is read:
// the first value of each colour key, and the patterns of [kinds] in file
// order (the reader's values last only for the call, so all are copies).
struct profile_read {
    // Null means the key was not seen. What is not null is a copy owned here, until
    // free_profile_read.
    char *colour_values[colour_key_count];
    char *link_format;        // [links] format
    char *github;             // [annotations] github
    char *azure, *teamcity, *buildkite, *gitlab;
    char *sarif;              // [report] sarif
    // One entry more than the limit, because take_key stores an entry before it counts it: the
    // 65th pattern still needs a place.
    struct {
        char *key, *pattern;
    } kinds[own_kinds_most + 1];
    size_t kind_count;
};

static char *copied(const char *text)
{
    char *copy = strdup(text);
    if (!copy)
        die("Out of memory!");
    return copy;
}

// Receives one key and its value per call; context is the profile_read. Outside [kinds] a key that
// matches nothing is passed over, while [kinds] keeps whatever it holds, so that own_kinds_from
// can refuse an unknown name. The 1 returned at the 65th pattern has to end the reading, as there
// is no place for a 66th.
static int take_key(const char *section, const char *key, const char *value, void *context)
{
    profile_read *read = (profile_read *)context;
    if (strcmp(section, "colours") == 0) {
        for (size_t i = 0; i < colour_key_count; i++)
            if (strcmp(key, colour_keys[i].key) == 0 && !read->colour_values[i])
                read->colour_values[i] = copied(value);
    } else if (strcmp(section, "links") == 0 && strcmp(key, "format") == 0) {
        if (!read->link_format)
            read->link_format = copied(value);
    } else if (strcmp(section, "annotations") == 0) {
        char **slot = strcmp(key, "github") == 0      ? &read->github
                      : strcmp(key, "azure") == 0     ? &read->azure
                      : strcmp(key, "teamcity") == 0  ? &read->teamcity
                      : strcmp(key, "buildkite") == 0 ? &read->buildkite
                      : strcmp(key, "gitlab") == 0    ? &read->gitlab
                                                      : 0;
        // A repeated key keeps its first value; filling only an empty slot also means that no
        // earlier copy is lost unfreed.
        if (slot && !*slot)
            *slot = copied(value);
    } else if (strcmp(section, "report") == 0 && strcmp(key, "sarif") == 0) {
        if (!read->sarif)
            read->sarif = copied(value);
    } else if (strcmp(section, "kinds") == 0) {
        read->kinds[read->kind_count].key = copied(key);
        read->kinds[read->kind_count].pattern = copied(value);
        // One more than is taken is enough to tell there are too many.
        if (++read->kind_count > own_kinds_most)
            return 1;
    }
    return 0;
}

// Fit for a struct filled only in part: free accepts null, and kind_count covers just the entries
// stored, the one over the limit included.
static void free_profile_read(profile_read *read)
{
    for (char *value : read->colour_values)
        free(value);
    free(read->link_format);
    free(read->github);
    free(read->azure);
    free(read->teamcity);
    free(read->buildkite);
    free(read->gitlab);
    free(read->sarif);
    for (size_t i = 0; i < read->kind_count; i++) {
        free(read->kinds[i].key);
        free(read->kinds[i].pattern);
    }
}

// Returns null when every slot is filled, or the reason for the first bad value. A missing key
// takes its default, but a key present with no value is refused. Slots before the bad one are
// already written by then, so the caller must not use colours after a reason.
static char *colours_from(const profile_read *read, colours_t *colours)
{
    for (size_t i = 0; i < colour_key_count; i++) {
        const char *value = read->colour_values[i] ? read->colour_values[i] : colour_keys[i].deflt;
        if (!*value)
            return printed("%s is empty: give it a colour name", colour_keys[i].key);
        int colour = colour_str2int(value);
        if (colour == -1) {
            char *shown = shown_text(value);
            char *why = printed("%s = %s: not a colour name", colour_keys[i].key, shown);
            free(shown);
            return why;
        }
        colours->*colour_keys[i].slot = colour;
    }
    return 0;
}

// Null means there is nothing to object to: either no format was given and links stays as it was,
// or the format was parsed into it. An empty format gets a wording of its own, without a value to
// quote.
static char *links_from(const profile_read *read, link_format *links)
{
    if (!read->link_format)
        return 0;
    const char *reason;
    if (parse_link_format(read->link_format, links, &reason) == 0)
        return 0;
    if (!*read->link_format)
        return printed("format %s", reason);
    char *shown = shown_text(read->link_format);
    char *why = printed("format = %s: it %s", shown, reason);
    free(shown);
    return why;
}

// Leaves *on untouched when the key is missing, so the built-in setting stands. "ON" and "Off" are
// taken too; "1" or "yes" is refused.
static char *switch_from(const char *key, const char *value, int *on)
{
    if (!value)
        return 0;
    if (stricmp(value, "on") == 0 || stricmp(value, "off") == 0) {
        *on = stricmp(value, "on") == 0;
        return 0;
    }
    char *shown = shown_text(value);
    char *why = printed("%s = %s: neither on nor off", key, shown);
    free(shown);
    return why;
}

// A report's path as a profile may name it: relative, within its folder.
static char *report_path_from(const char *key, const char *value, char *path, size_t size)
{
    // The first test that fails names the reason, and the !why in both loops keeps a later one
    // from replacing it. The length test counts the NUL, which the strcpy below relies on: 255
    // bytes fit an array of 256, 256 do not.
    const char *why = 0;
    if (!*value)
        why = "no path";
    else if (value[0] == '/')
        why = "not a relative path";
    else if (strlen(value) >= size)
        why = "too long a path";
    // p goes from the start of one path component to the next, the byte after each "/", so only a
    // whole ".." is refused: "a/../b" and "b/.." are, "a..b" and "..x" are not.
    for (const char *p = value; !why && *p; p = strchr(p, '/') ? strchr(p, '/') + 1 : p + strlen(p))
        if (p[0] == '.' && p[1] == '.' && (p[2] == '/' || p[2] == '\0'))
            why = "a path out of its folder";
    // Read as unsigned: where char is signed, the bytes of UTF-8 from 0x80 up would be negative
    // and pass for control characters.
    for (const unsigned char *p = (const unsigned char *)value; !why && *p; p++)
        if (*p < 0x20 || *p == 0x7f)
            why = "a path with a control character";
    if (!why) {
        strcpy(path, value);
        return 0;
    }
    char *shown = shown_text(value);
    char *message = printed("%s = %s: %s", key, shown, why);
    free(shown);
    return message;
}

static char *annotations_from(const profile_read *read, configuration_t *c)
{
    char *why = switch_from("github", read->github, &c->annotations);
    if (!why)
        why = switch_from("azure", read->azure, &c->azure);
    if (!why)
        why = switch_from("teamcity", read->teamcity, &c->teamcity);
    if (!why)
        why = switch_from("buildkite", read->buildkite, &c->buildkite);
    // "on" keeps the built-in file name already in c, "off" empties it, and anything else is a
    // path. A report called just "on" therefore has to be written "./on".
    if (!why && read->gitlab) {
        if (stricmp(read->gitlab, "off") == 0)
            c->gitlab[0] = '\0';
        else if (stricmp(read->gitlab, "on") != 0)
            why = report_path_from("gitlab", read->gitlab, c->gitlab, sizeof c->gitlab);
    }
    // sarif has no switch: "on" or "off" would be taken as a file name here, and an empty value is
    // refused, not read as none.
    if (!why && read->sarif)
        why = report_path_from("sarif", read->sarif, c->sarif, sizeof c->sarif);
    return why;
}

// A culprit as the report shows it: a pattern of a megabyte is named by
// its start.
static char *shown_culprit(const char *text)
{
    // Up to 200 bytes are shown whole, a longer text as its first 200 and "...".
    const size_t most = 200;
    if (strlen(text) <= most)
        return shown_text(text);
    std::string start(text, most);
    return shown_text((start + "...").c_str());
}

// reason picks the message: null for an unknown key, otherwise the empty pattern or the library's
// words. For an empty pattern own_kinds_from passes "", which is there only to be not null.
static char *refused_kind(const char *key, const char *pattern, const char *reason)
{
    char *shown_key = shown_culprit(key), *shown_pattern = shown_culprit(pattern);
    char *why;
    if (!reason)
        why = printed("%s = %s: no such kind of line; the kinds are plain, error, warning, "
                      "note, info and make", shown_key, shown_pattern);
    else if (!*pattern)
        why = printed("%s is empty: give it a pattern", shown_key);
    else {
        // The library's reason quotes the pattern.
        char *shown_reason = shown_culprit(reason);
        why = printed("%s = %s: not a pattern: %s", shown_key, shown_pattern, shown_reason);
        free(shown_reason);
    }
    free(shown_key);
    free(shown_pattern);
    return why;
}

// The user's kinds, in the order they are tried; the lines of one key keep
// their file order. The patterns are compiled only when they will be tried,
// and checked always, so that a profile is taken or refused wherever the
// output goes.
static char *own_kinds_from(const profile_read *read, int compile, own_kinds_t *own)
{
    // Has to come before the loops: read can hold 65 entries, the arrays below 64.
    if (read->kind_count > own_kinds_most)
        return printed("more than %zu patterns in [kinds]", own_kinds_most);
    const char *texts[own_kinds_most];
    line_kind kinds[own_kinds_most];
    size_t order[own_kinds_most];
    // Checks keys and empty patterns in file order before any pattern is compiled, so the first
    // such culprit in the file is the one named.
    for (size_t i = 0; i < read->kind_count; i++) {
        const char *key = read->kinds[i].key, *pattern = read->kinds[i].pattern;
        bool known = false;
        for (const auto &k : kind_keys)
            known |= strcmp(key, k.key) == 0;
        if (!known)
            return refused_kind(key, pattern, 0);
        if (!*pattern)
            return refused_kind(key, pattern, "");
    }
    // Sorts by kind_keys and keeps file order within a key. A file with error = a, plain = b,
    // error = c gives the texts b, a, c and the order 1, 0, 2; through order a refused index into
    // texts leads back to the entry to name.
    size_t n = 0;
    for (const auto &k : kind_keys)
        for (size_t i = 0; i < read->kind_count; i++)
            if (strcmp(read->kinds[i].key, k.key) == 0) {
                order[n] = i;
                texts[n] = read->kinds[i].pattern;
                kinds[n++] = k.kind;
            }
    // With no patterns own keeps the nulls its caller set, which mean none.
    if (n == 0)
        return 0;
    char reason[256];
    size_t refused;
    if (!compile) {
        if (patterns_check(texts, n, &refused, reason, sizeof reason))
            return 0;
        const auto &culprit = read->kinds[order[refused]];
        return refused_kind(culprit.key, culprit.pattern, reason);
    }
    own->patterns = patterns_compile(texts, n, &refused, reason, sizeof reason);
    if (!own->patterns) {
        const auto &culprit = read->kinds[order[refused]];
        return refused_kind(culprit.key, culprit.pattern, reason);
    }
    // kinds ends with this call, so own gets a copy on the heap. Entry i is the kind of pattern i,
    // and both must keep the same order.
    line_kind *tried = (line_kind *)malloc(n * sizeof *tried);
    if (!tried)
        die("Out of memory!");
    memcpy(tried, kinds, n * sizeof *tried);
    own->kinds = tried;
    return 0;
}

// The start for every configuration here: a key the profile leaves out keeps its value from this
// function. The user's kinds start as null pointers, so a copy of the struct shares nothing that
// needs freeing.
static configuration_t built_in_configuration(void)
{
    configuration_t c;
    c.colouring = colouring_t{built_in_colours, {0, 0}};
    c.links.style = LINKS_FILE;
    c.links.pattern[0] = '\0';
    c.annotations = c.azure = c.teamcity = c.buildkite = 1;
    strcpy(c.gitlab, "gl-code-quality-report.json");
    c.sarif[0] = '\0';
    return c;
}

int parse_config(char *buf, size_t bufsize, int compile_patterns, configuration_t *configuration,
                 char **why)
{
    char filename[path_size];
    filename[0] = '\0';
    int found = 0;

    *why = 0;
    *configuration = built_in_configuration();
    // Stops at the first readable file, with its path still in filename. A file that exists but
    // may not be read is passed over like a missing one, and the files of later places are not
    // merged in.
    for (int place = 0; place < CONFIG_PLACES && !found; place++)
        found = config_candidate((config_place)place, filename, sizeof filename) == 0 &&
                access(filename, R_OK) == 0;

    // Filled before the file is judged, so that configure can name a profile that is refused.
    if (buf && bufsize) {
        if (found) {
            // strncpy writes no NUL when the path fills the space, hence the next line.
            strncpy(buf, filename, bufsize - 1);
            buf[bufsize - 1] = '\0';
        } else {
            buf[0] = '\0';
        }
    }
    if (!found) {
        // Set by hand, as the last failed call may have left another errno; configure takes ENOENT
        // alone as a run without a profile, and *why stays null.
        errno = ENOENT;
        return 0;
    }

    profile_read read;
    memset(&read, 0, sizeof read);
    // Cleared so that an EFBIG from some earlier call is not taken for this file's.
    errno = 0;
    if (profile_keys(filename, take_key, &read) < 0)
        *why = unreadable_file();
    // From here each step runs only while *why is null, so the first reason is kept and no second
    // one overwrites its memory.
    colours_t colours = built_in_colours;
    if (!*why)
        *why = colours_from(&read, &colours);
    configuration_t loaded = built_in_configuration();
    if (!*why)
        *why = links_from(&read, &loaded.links);
    if (!*why)
        *why = annotations_from(&read, &loaded);
    own_kinds_t own = {0, 0};
    // Comes last because the compiled patterns would need freeing: no later step can refuse the
    // profile and leave them behind.
    if (!*why)
        *why = own_kinds_from(&read, compile_patterns, &own);
    // Done on both ways out. The reasons are texts of their own, so the copies they quote can go
    // first.
    free_profile_read(&read);
    if (*why) {
        // Set after the frees, which may change errno on some systems.
        errno = EINVAL;
        return 0;
    }
    loaded.colouring.colours = colours;
    loaded.colouring.own_kinds = own;
    *configuration = loaded;
    return 1;
}

configuration_t configure(int do_parse_config, int debug, int colour, char *config_file,
                          size_t size)
{
    // Read only after a refusal, when parse_config has set it to a text that is freed here.
    char *why;
    configuration_t configuration = built_in_configuration();
    if (do_parse_config && !parse_config(config_file, size, colour, &configuration, &why) &&
        errno != ENOENT) {
        // Goes first, while errno is still the EINVAL from parse_config; the calls after it may
        // change errno.
        perror(program_name);
        char *shown = shown_text(config_file);
        fprintf(stderr, "Configuration file: %s\n", shown);
        free(shown);
        warn("Unable to parse configuration file!");
        fprintf(stderr, "%s\n", why);
        free(why);
        exit(255);
    }
    // For one terminal, or one session, without a profile of its own.
    const char *links = getenv("HUECAP_LINKS");
    const char *reason;
    // Parsed over what the profile set, and also when no profile was to be read. A variable that
    // is set but empty counts as unset.
    if (links && *links && parse_link_format(links, &configuration.links, &reason) != 0) {
        char *shown = shown_text(links);
        char *message = printed("HUECAP_LINKS = %s: it %s!", shown, reason);
        die(message);
    }
    // When no profile was to be read nothing here has written config_file, so with debug the
    // caller must pass in a string that already ends in a NUL.
    if (debug) {
        char *shown = shown_text(config_file);
        printf("Using configuration file '%s'\n", shown);
        free(shown);
    }
    return configuration;
}
