// Finding huecap.cfg and loading what it sets: the colours of its
// [colours] section, the kinds of line of [kinds], the form of links of
// [links], whether [annotations] are written and where [report] goes.
#pragma once

#include <stddef.h>

#include "colour.h"
#include "link.h"

// The colour number for a colour name, in any case, or -1.
int colour_str2int(const char *name);

// Where to look, in order of preference.
enum config_place { CONFIG_CURRENT_FOLDER, CONFIG_HOME, CONFIG_TOOLCHAIN, CONFIG_PLACES };

// Puts the candidate path for one place in filename (size bytes). Returns 0,
// or -1 when that place has no candidate: its variable is unset, or the
// path would not fit (a cut path could name some other file).
int config_candidate(config_place place, char *filename, size_t size);

// What a profile sets, or the built-in settings without one.
struct configuration_t {
    colouring_t colouring;
    link_format links;      // [links] format: file links by default
    int annotations;        // [annotations] github: on (1, by default) or off
    int azure;              // [annotations] azure, teamcity, buildkite: the same
    int teamcity;
    int buildkite;
    // [annotations] gitlab: off (""), on (gl-code-quality-report.json, by
    // default) or the report's path relative to the project; [report]
    // sarif: the SARIF report's path relative to the working folder, or "".
    // A profile can come with a cloned repository, so neither may leave
    // the folder it is relative to.
    char gitlab[256];
    char sarif[256];
};

// Loads the colours from the first readable candidate, the kinds of line
// of its [kinds] section, whose patterns are compiled only when
// compile_patterns is set (no line is coloured else; they are checked
// all the same), the link format and
// the annotations' switch. Returns 1 when the five colours were loaded and
// every key, pattern and value is good; else 0 with errno ENOENT (no file
// found) or EINVAL (found, but unreadable, too large, or holding a value
// that is no colour, a key that names no kind, a pattern that does not
// compile, a link format that is no template or a switch that is neither
// on nor off), and then *why gets one line, without its newline, that
// says which (the caller's, to free). The configuration gets what was
// loaded, or the built-in settings. buf gets the path found, or ""
// (nothing when buf is null or bufsize 0).
int parse_config(char *buf, size_t bufsize, int compile_patterns, configuration_t *configuration,
                 char **why);

// The driver's configuration step: loads the profile unless told not to,
// and the kinds of line when the output is coloured; ends the run on an
// unusable file, naming the culprit, and with debug names the file used.
// A HUECAP_LINKS that is set and not empty takes the place of [links]
// format; a bad one ends the run too.
configuration_t configure(int do_parse_config, int debug, int colour, char *config_file,
                          size_t size);
