// Locations as links a terminal opens (OSC 8): ESC "]8;;" URI ESC "\"
// before the location's text, ESC "]8;;" ESC "\" after it; the text shown
// stays the same.
//
// The format comes from a profile, which a cloned repository can bring,
// so nothing of it or of a path reaches the terminal but printable ASCII:
// no byte that could end the sequence early or start another.
#pragma once

#include <stddef.h>

#include "location.h"

enum link_style {
    LINKS_NONE,
    LINKS_FILE,       // file://HOST/PATH
    LINKS_TEMPLATE,
};

// A template longer than this is no URI anyone writes.
const size_t link_template_max = 256;
// A longer link is not written.
const size_t link_uri_max = 16384;
// Room for what link_start writes.
const size_t link_start_max = link_uri_max + 8;

struct link_format {
    link_style style;
    char pattern[link_template_max + 1];
};

// The [links] format of a profile: "none", "file" or a template of a URI
// with {path} (the file's absolute path, percent-encoded), {line},
// {column} (1 when the message gives none) and {host}, such as
// "vscode://file/{path}:{line}:{column}". Returns 0, or -1 with *reason
// set to a sentence that says what is wrong with it.
int parse_link_format(const char *value, link_format *format, const char **reason);

// The paths links were last made to, resolved and percent-encoded, by
// folder and file name: a build names the same few files on most lines.
// A path that takes more than link_path_kept_max bytes to keep is made
// afresh each time, so that what is kept stays small.
const size_t link_path_sets = 32, link_path_ways = 4;
const size_t link_path_kept_max = 1024;
struct link_path {
    char *text;               // folder, NUL, name, NUL, encoded path; null: a free slot
    size_t folder_length, name_length, encoded_length;
    bool resolved;            // false: the path is too long to be one
    unsigned long used;       // when it was last taken
};
struct link_paths {
    // By a hash of the folder's place and the name, the one taken least
    // lately of a set giving way to a new one.
    link_path kept[link_path_sets][link_path_ways];
    unsigned long uses;
};
void link_paths_free(link_paths *paths);

// The bytes that open a link to the place in line, a message line
// huecap colours itself: relative paths are taken from folder (absolute),
// host is this machine's name; paths (or null) keeps the paths made.
// Returns their length, 0 for no link.
size_t link_start(const link_format *format, const char *line, const message_place *place,
                  const char *folder, const char *host, link_paths *paths,
                  char out[link_start_max]);

// What closes a link.
extern const char link_end[];
const size_t link_end_length = 7;
