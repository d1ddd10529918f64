// Standard output as the replay's destination.
//
// Writes go where they cannot hold huecap up unseen: into a pipe through a
// non-blocking file description of huecap's own (the caller's is shared
// with others and stays as it is), onto a terminal with the signals taken
// while the write waits. Into a pipe, a write holds whole lines and at most
// PIPE_BUF bytes, so that runs sharing one pipe never cut each other's
// lines; onto a terminal or into a file, all there is goes in one write.
#pragma once

#include <signal.h>
#include <stddef.h>

struct output_t {
    int fd;              // the descriptor written to
    int may_block;       // a write can wait for room
    int whole_lines;     // write whole lines of at most PIPE_BUF bytes
};

void output_open(output_t *o);

// Writes a first piece of p[0..n) as above. Returns the bytes written,
// 0 when nothing can be written now (no room, or a signal came or is
// waiting to be acted on), or -1 with errno set when the output failed.
// write_mask is the signal mask to wait in when the write may block, and
// within_ms, when not 0, how long it may wait.
long output_write(const output_t *o, const char *p, size_t n, const sigset_t *write_mask,
                  int within_ms);

// Whether another huecap that is still running started writing to the
// same terminal, pipe or file as o before this one. From here on this run
// counts as one for those that start later, until it ends.
int output_shared_with_other_runs(const output_t *o);
