#include "ci_detect.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ci_system.h"

namespace {

bool is(const char *name, const char *value)
{
    const char *v = getenv(name);
    return v && strcmp(v, value) == 0;
}

const char *set(const char *name)
{
    const char *v = getenv(name);
    return v && *v ? v : 0;
}

// path as given when absolute, else inside folder; false when too long.
bool placed(const char *folder, const char *path, char out[PATH_MAX])
{
    int n = path[0] == '/' ? snprintf(out, PATH_MAX, "%s", path)
                           : snprintf(out, PATH_MAX, "%s/%s", folder, path);
    return n > 0 && n < PATH_MAX;
}

// Which build this is: the CI system's own name for the job, else the
// process group that a shell gives each command line, so that the runs of
// one make, and no later build's, join one report.
void build_key(char *out, size_t size)
{
    static const char *const jobs[][3] = {
        {"GITHUB_RUN_ID", "GITHUB_RUN_ATTEMPT", "GITHUB_JOB"},
        {"CI_JOB_ID", 0, 0},
        {"BUILD_BUILDID", "SYSTEM_JOBID", 0},
        {"BUILDKITE_JOB_ID", 0, 0},
        {"BUILD_NUMBER", "TEAMCITY_BUILDCONF_NAME", 0},
    };
    size_t n = 0;
    for (const auto &job : jobs) {
        if (!set(job[0]))
            continue;
        n = (size_t)snprintf(out, size, "%s", set(job[0]));
        for (int i = 1; i < 3 && job[i]; i++)
            if (set(job[i]) && n < size)
                n += (size_t)snprintf(out + n, size - n, ":%s", set(job[i]));
        break;
    }
    if (n == 0)
        ci_command_line_key(out, size);
    // It is written into a JSON string as it is.
    for (char *p = out; *p; p++) {
        bool kept = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') ||
                    (*p >= '0' && *p <= '9') || strchr("._:-", *p);
        if (!kept)
            *p = '_';
    }
}

// The SARIF report's root, the same for every run of a build whichever
// folder each runs in (make -C lib): the CI system's checkout, else the
// folder of the file the user named; "" when neither (then the working
// folder, as a profile names the report relative to it).
void sarif_root(const char *user_file, char out[PATH_MAX])
{
    out[0] = '\0';
    for (const char *name : {"GITHUB_WORKSPACE", "CI_PROJECT_DIR", "BUILD_SOURCESDIRECTORY"}) {
        const char *v = set(name);
        if (v && v[0] == '/' && strlen(v) < PATH_MAX) {
            strcpy(out, v);
            return;
        }
    }
    if (!user_file)
        return;
    strcpy(out, user_file);
    char *slash = strrchr(out, '/');
    if (slash == out)
        slash[1] = '\0';
    else if (slash)
        *slash = '\0';
}

}  // namespace

int ci_environment(void)
{
    return is("TF_BUILD", "True") || set("TEAMCITY_VERSION") || is("BUILDKITE", "true") ||
           is("GITLAB_CI", "true") || set("HUECAP_SARIF") || set("HUECAP_JSON");
}

int ci_detect(const configuration_t *c, int level, const char *working_folder, ci_detected *d)
{
    // The paths are 16 KiB that a run without these formats never reads:
    // each is written only where a format takes it.
    d->settings = ci_settings{};
    ci_settings &s = d->settings;
    s.base = working_folder;
    s.version = HUECAP_VERSION;
    if (level != 0)
        return 0;
    s.azure = c->azure && is("TF_BUILD", "True");
    s.teamcity = c->teamcity && set("TEAMCITY_VERSION");
    s.buildkite = c->buildkite && is("BUILDKITE", "true");
    if (c->gitlab[0] && is("GITLAB_CI", "true")) {
        const char *project = set("CI_PROJECT_DIR");
        snprintf(d->project, sizeof d->project, "%s",
                 project && project[0] == '/' && strlen(project) < PATH_MAX ? project : working_folder);
        // Paths are told inside it by its name without a "/" at its end.
        size_t n = strlen(d->project);
        while (n > 1 && d->project[n - 1] == '/')
            d->project[--n] = '\0';
        s.project_dir = d->project;
        if (placed(d->project, c->gitlab, d->gitlab)) {
            s.gitlab_report = d->gitlab;
            s.gitlab_within = strlen(d->project) + 1;
        }
    }
    // The user's own variable may name any file; a profile's only one
    // within the working folder.
    const char *sarif = set("HUECAP_SARIF");
    if ((sarif || c->sarif[0]) && placed(working_folder, sarif ? sarif : c->sarif, d->sarif)) {
        s.sarif = d->sarif;
        s.sarif_within = sarif ? 0 : strlen(working_folder) + 1;
        sarif_root(sarif ? d->sarif : 0, d->sarif_root);
        if (d->sarif_root[0])
            s.sarif_root = d->sarif_root;
    }
    s.jsonl = set("HUECAP_JSON");
    if (!(s.azure || s.teamcity || s.buildkite || s.gitlab_report || s.sarif || s.jsonl))
        return 0;
    build_key(d->build, sizeof d->build);
    s.build = d->build;
    return 1;
}
