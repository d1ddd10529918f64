// The folder a message came from, as editors' compilation modes track it.
//
// It starts as the run's working folder. make's "make[1]: Entering
// directory '/src/sub'" goes into a folder and its "Leaving directory"
// comes back out of it, so they nest; ninja's "ninja: Entering directory
// `build'" says where ninja runs, relative to the folder it was started
// in, with no line when it is done, so the next ninja line takes its place.
#pragma once

#include <limits.h>
#include <stddef.h>
#include <stdint.h>

// Deeper nesting than this is no build's: past it the outermost folders
// are forgotten, so that a log of Entering lines alone stays small.
const size_t folder_depth_max = 64;
// The distinct folders entered that are kept, the latest: a build of more
// folders than this names files of the older ones by their stack.
const size_t folders_entered_max = 64;
// Files found lately, by name: a build names the same few on most lines.
// In sets of a few, so that a build that names them in turn does not have
// two that share a slot put each other out.
const size_t folder_cache_sets = 64, folder_cache_ways = 4;

struct found_file {
    uint64_t key;          // 0: a free slot
    const char *folder;    // where the file is, null where it is nowhere
    uint64_t used;         // when it was last taken
};

struct folder_stack {
    char *folders[folder_depth_max + 1];   // [0] the run's working folder
    bool by_ninja[folder_depth_max + 1];
    size_t depth;                          // folders[depth] is the current one
    char *entered[folders_entered_max];    // every folder entered, the latest last
    size_t entered_count;
    uint64_t generation;                   // changes with the folders above
    found_file cache[folder_cache_sets][folder_cache_ways];
    uint64_t cache_uses;
};

// working_folder is absolute.
void folders_open(folder_stack *s, const char *working_folder);
void folders_close(folder_stack *s);

// Takes one line as shown; returns 1 when it was a line of make's or
// ninja's about a folder (whether or not that changed the folder).
int folders_line(folder_stack *s, const char *line, size_t length);

// The folder the line just taken came from, as make's and ninja's lines
// tell: a guess where makes run side by side (make -j), whose lines of
// folders and messages come in any order.
const char *folder_now(const folder_stack *s);

// The folder from which the file a message names, name[0..length), is a
// file that exists: the current folder, then the others of the stack
// innermost first down to the working folder, then the other folders
// entered, the latest first; for an absolute name, the working folder.
// Null when it is in none of them. Valid until the next folders_line.
const char *folders_find(folder_stack *s, const char *name, size_t length);

// Whether folder/name[0..length) is a file that exists.
bool file_there(const char *folder, const char *name, size_t length);

// path (length bytes, not NUL-terminated) as an absolute path, taken from
// folder when it is relative, with "." and ".." and doubled slashes taken
// out by the letters, as the compiler's own "sub/../foo.h" means. Returns
// 1, or 0 when the result is longer than a path can be.
// On Windows either slash separates, and a path from a drive (C:\x), a
// share (\\host\x) or the drive's root (\x) is absolute; the result has
// forward slashes (C:/x).
int resolve_path(const char *folder, const char *path, size_t length, char out[PATH_MAX]);

// Whether path[0..length) names a file by an absolute path.
bool path_is_absolute(const char *path, size_t length);
