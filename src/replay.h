// Replaying the compiler's output as it comes: coloured on a terminal,
// plain elsewhere.
//
// When another run shares standard output, nothing is written for the
// first replay_hold_ms, so that a short compile's messages come out as one
// block; the hold ends early when the compiler ends or replay_hold_bytes
// have come or wait, coloured, to go out. Otherwise, and after it, each
// line is written as soon as it is whole. A line left open for
// replay_open_line_ms after it began (a prompt, a progress line), or one
// longer than replay_long_line_bytes (a runaway without line ends), is
// shown as it stands, and the rest of it plainly as it comes. While standard output takes nothing, nothing is read, so the
// compiler waits as on any pipe.
#pragma once

#include <stddef.h>
#include <sys/types.h>

#include "colour.h"
#include "link.h"
#include "output.h"
#include "signals.h"

const int replay_hold_ms = 1000;
const size_t replay_hold_bytes = 1024 * 1024;
const int replay_open_line_ms = 200;
const size_t replay_long_line_bytes = 512 * 1024;
// Once the compiler has ended after huecap was asked to stop, how long an
// output that takes nothing is waited for.
const int replay_stop_grace_ms = 1000;
// Until then, how often a write that waits comes back to look.
const int replay_stop_check_ms = 100;

// What a run adds to its output for the build at a glance: where it
// colours, links on locations and, on a terminal, a recap when messages
// scrolled out of view; after the output, workflow commands for GitHub
// Actions. Relative paths are taken from the folder each message came from.
struct replay_glance {
    int inner_run;               // under another huecap, which recaps and annotates
    int shared_output;           // other runs share the output, whose lines a
                                 // recap of this run's would leave out
    int annotate;                // workflow commands wanted (GitHub Actions, switched on)
    const char *workspace;       // GITHUB_WORKSPACE, or null
    const char *real_workspace;  // the same without symbolic links, or null
    link_format links;           // for locations on coloured lines
    const char *host;            // this machine's name, for file links
    const char *working_folder;  // absolute
    const char *marks_in;        // the token of the folder marks offered to the
                                 // command, or null
    const char *marks_out;       // the token of the marks the outer run offered
                                 // this one, or null
    const char *summary_path;    // GITHUB_STEP_SUMMARY, when annotating; or null
    const char *server, *repository, *sha;   // GitHub's, for the summary's links
    const struct ci_settings *ci;   // the other CI systems' formats, or null
    const char *tool;            // the program run, as the messages' source
};

// Whether the run will read every line it writes, for what the glance
// adds; only then are marks offered to the command.
int replay_reads_lines(const replay_glance *glance, const output_t *output);

struct replay_run {
    int pipe_fd;              // the read end of the compiler's output pipe
    pid_t child;              // the compiler
    int hold;                 // another run shares standard output
    signal_state *signals;
    colouring_t *colouring;   // what the lines are coloured by, on a terminal
    const replay_glance *glance;
    output_t *output;         // standard output, which the console writes to
};

struct replay_outcome {
    int status;          // the compiler's: its exit status, 128 + N for signal N
    int ended_by;        // N, or 0
    int write_error;     // errno of the write to standard output that failed, or 0
    int reader_gone;     // the reader of standard output went away
};

// Replays until every writer has closed the pipe and the compiler has
// ended, or, once huecap was asked to stop and the compiler has ended,
// until what is left is written or the output stops taking it. The pipe's
// read end is closed at the end.
void replay_live(const replay_run *run, replay_outcome *outcome);
