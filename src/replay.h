// Replaying the capture while the compiler writes it: coloured on a
// terminal, plain elsewhere.
//
// For the first replay_hold_ms nothing is written, so that a short
// compile's messages come out as one block even when many compiles share
// a terminal; the hold ends early when the compiler ends or the capture
// holds more than replay_hold_bytes. After it, each line is written as
// soon as it is whole. A line left open for replay_open_line_ms (a prompt),
// or one longer than replay_long_line_bytes (a runaway without line ends),
// is shown as it stands, and the rest of it plainly as it comes.
#pragma once

#include <sys/types.h>

const int replay_hold_ms = 1000;
const long long replay_hold_bytes = 1024 * 1024;
const int replay_open_line_ms = 200;
const size_t replay_long_line_bytes = 1024 * 1024;

struct replay_outcome {
    int status;          // the compiler's: its exit status, 128 + N for signal N
    int ended_by;        // N, or 0
    int write_error;     // errno of the write to standard output that failed, or 0
    int reader_gone;     // the reader of standard output went away
    int running;         // the compiler had not ended yet (then status and
                         // ended_by mean nothing)
    int capture_full;    // the capture's file system ran out of room
};

// Replays the capture that capture_fd holds, from its start, until the
// compiler child has ended and everything it wrote is replayed.
void replay_live(int capture_fd, pid_t child, replay_outcome *outcome);
