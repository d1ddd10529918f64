// Which CI system a run is under, from the environment each sets, and so
// which formats the outer run writes; the profile turns each off.
#pragma once

#include <limits.h>

#include "ci_formats.h"
#include "config.h"

struct ci_detected {
    ci_settings settings;
    char gitlab[PATH_MAX];
    char project[PATH_MAX];
    char sarif[PATH_MAX];
    char sarif_root[PATH_MAX];
    char build[160];
};

// Whether the environment names a CI system or a report of huecap's.
int ci_environment(void);

// For the outer run only (level 0); an inner run writes none, as the outer
// one reads its lines. working_folder is absolute. Returns whether any
// format is on.
int ci_detect(const configuration_t *c, int level, const char *working_folder, ci_detected *d);
