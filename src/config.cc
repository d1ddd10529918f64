#include "config.h"

#include <errno.h>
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

// A value as the report may show it: a profile can come with a cloned
// repository, and its control bytes must not reach the terminal as such.
// They are shown as cat -v shows them ("^[" for ESC).
static const char *shown_value(const char *value)
{
    static char shown[512];
    size_t n = 0;
    for (const unsigned char *p = (const unsigned char *)value; *p && n + 3 < sizeof shown; p++) {
        if (*p < 0x20 || *p == 0x7f) {
            shown[n++] = '^';
            shown[n++] = (char)(*p ^ 0x40);
        } else {
            shown[n++] = (char)*p;
        }
    }
    shown[n] = '\0';
    return shown;
}

int parse_config(char *buf, size_t bufsize, char *why, size_t whysize)
{
    char filename[path_size] = {0};
    // Longer than any name, to show a wrong value whole; the profile
    // reader's lines are no longer than this.
    char data[256];
    int found = 0;

    if (why && whysize)
        why[0] = '\0';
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
        if (GetPrivateProfileString("colours", k.key, k.deflt, data, sizeof data, filename) <= 0) {
            // The reader leaves the default in place of a file it cannot
            // read, and an empty value empty.
            if (why && whysize) {
                if (data[0])
                    snprintf(why, whysize, "the file cannot be read");
                else
                    snprintf(why, whysize, "%s is empty: give it a colour name", k.key);
            }
            errno = EINVAL;
            return 0;
        }
        colours.*k.slot = colour_str2int(data);
        if (colours.*k.slot == -1) {
            if (why && whysize)
                snprintf(why, whysize, "%s = %s: not a colour name", k.key, shown_value(data));
            errno = EINVAL;
            return 0;
        }
    }
    return 1;
}

void configure(int do_parse_config, int debug, char *config_file, size_t size)
{
    char why[512];
    if (do_parse_config && !parse_config(config_file, size, why, sizeof why) && errno != ENOENT) {
        perror(program_name);
        fprintf(stderr, "Configuration file: %s\n", config_file);
        warn("Unable to parse configuration file!");
        fprintf(stderr, "%s\n", why);
        exit(255);
    }
    if (debug)
        printf("Using configuration file '%s'\n", config_file);
}
