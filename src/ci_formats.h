// The CI formats behind one interface: the replay hands on each error and
// warning it found a location in, and the notes that follow it; each
// format that is on takes the distinct ones, in memory bounded however
// many come.
//
// What goes into the log as messages come (TeamCity's service messages)
// and after the output (Azure's commands, TeamCity's build problem, lines
// of what was left out) is given to the caller to write; the report files
// (GitLab's, SARIF, the JSON lines) are written here.
#pragma once

#include <stddef.h>

#include "ci_azure.h"
#include "ci_gitlab.h"
#include "ci_message.h"
#include "ci_report_file.h"
#include "ci_sarif.h"
#include "distinct.h"
#include "out_buffer.h"

struct ci_settings {
    int azure;                   // TF_BUILD=True
    int teamcity;                // TEAMCITY_VERSION set
    int buildkite;               // BUILDKITE=true
    const char *gitlab_report;   // the Code Quality report's path, or null
    int gitlab_sections;         // make's folders as sections of GitLab's log
    const char *project_dir;     // GitLab's paths are relative to it (absolute)
    const char *sarif;           // HUECAP_SARIF or [report] sarif, or null
    // Where in each report's path the part a profile gave starts (it may
    // pass through no link), or 0 for a path of the user's own.
    size_t gitlab_within, sarif_within;
    const char *sarif_root;      // the SARIF report's %SRCROOT% (absolute), or null: base
    const char *jsonl;           // HUECAP_JSON, or null
    const char *base;            // the outer run's working folder (absolute): SARIF's
                                 // %SRCROOT%, and what TeamCity's paths are relative to
    const char *build;           // which build this run is of: runs of one join one report
    const char *version;         // huecap's
    int buildkite_deadline_ms;   // how long the agent is waited for; 0: buildkite_deadline_ms
};

// Bytes of a message kept for its notes; notes kept for one message.
const size_t ci_text_max = 4096;
const size_t ci_notes_max = 8;
const size_t ci_fingerprint_bytes = 1 << 20;
// Messages a run puts in the reports (TeamCity's inspections, GitLab's,
// SARIF, the JSON lines, Buildkite's), as GitHub's code scanning takes
// 25,000 results of a run; the rest are counted.
const unsigned long ci_reported_max = 25000;
const size_t ci_gitlab_count_bytes = 256 * 1024;
const size_t ci_teamcity_type_bytes = 64 * 1024;
// JSON lines waiting past this go out whether the pipe is empty or not.
const size_t ci_jsonl_chunk = 32 * 1024;

// A message copied, with its notes, until it is complete.
struct ci_held {
    ci_message message;
    out_buffer bytes;
};

struct ci_formats_t {
    ci_settings settings;
    int on;                      // any format is
    distinct_set seen;
    unsigned long distinct[2];   // errors and warnings, each counted once
    unsigned long left_out[2];   // distinct, but not in the reports: past
                                 // what can be told apart, or past
                                 // ci_reported_max
    ci_held held[1 + ci_notes_max];
    size_t held_count;           // 0: none waits
    azure_issues azure;
    distinct_set teamcity_types;
    int teamcity_problem;        // the first error is kept
    ci_held first_error;
    gitlab_counts counts;
    report_spool gitlab;
    report_spool sarif;
    sarif_tail sarif_rules;      // the rules this run's results name
    int jsonl_fd;
    out_buffer jsonl;
    report_spool buildkite[2];   // errors, warnings
    unsigned long kept[2];
    out_buffer scratch;
    out_buffer problems;         // a line for each report that could not be written
};

void ci_formats_open(ci_formats_t *f, const ci_settings *settings);
void ci_formats_close(ci_formats_t *f);

// An error or a warning, or a note that follows one. What goes into the
// log now is added to log.
void ci_formats_message(ci_formats_t *f, const ci_message *m, out_buffer *log);
// The same, told by the caller whether it was seen before (by GitHub's
// annotations, which keep the same distinct messages): one set of
// fingerprints serves both.
void ci_formats_message_seen(ci_formats_t *f, const ci_message *m, distinct_result seen,
                             out_buffer *log);
// Whether a message seen so (by GitHub's annotations), on a line of that
// kind, would only be counted: then the caller need not read more than
// its kind.
int ci_formats_counts_only(const ci_formats_t *f, distinct_result seen, line_kind kind);
// No more notes are waiting: the pipe is empty for now. The JSON lines
// go out.
void ci_formats_flush(ci_formats_t *f);
// After the output: the reports are written, and what goes into the log
// after the output (with a line for each report that failed) is added to
// log; status is the build's.
void ci_formats_end(ci_formats_t *f, int status, out_buffer *log);

size_t ci_formats_bytes(const ci_formats_t *f);
