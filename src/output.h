// Standard output as the replay's destination.
//
// Writes go where they cannot hold huecap up unseen: into a pipe through a
// non-blocking file description of huecap's own (the caller's is shared
// with others and stays as it is), onto a terminal with the signals taken
// while the write waits. Into a pipe, a write holds whole lines: at most
// PIPE_BUF bytes while other runs share it, so that they never cut each
// other's lines, and up to 1 MiB while this run knows it is alone there;
// onto a terminal or into a file, all there is goes in one write.
//
// Runs that share an output take turns at it: what one writes under its
// turn, however many writes it takes, no other run's writes come into.
#pragma once

#include <signal.h>
#include <stddef.h>

#include "platform.h"

// Whether to write colour, as Unix tools agree: a non-empty NO_COLOR says
// no; else a CLICOLOR_FORCE that is neither empty nor 0 says yes, terminal
// or not (ninja and make's output sync hand every command a pipe); else
// only a terminal whose TERM is set and not "dumb" gets colour. A
// non-empty MAKE_TERMOUT counts as a terminal: make sets it for a recipe
// whose output it shows on its terminal later, as under --output-sync.
int colour_wanted(int is_terminal, const char *term, const char *no_color,
                  const char *clicolor_force, const char *make_termout);

// Standard output as it was found at the start, and the turns taken at it
// since: one value, which the driver hands down to the replay and the
// replay to the console; nothing else asks standard output what it is.
struct output_t {
    int fd;              // the descriptor written to
    int may_block;       // a write can wait for room
    int whole_lines;     // write whole lines, in pieces as above
    int lock_fd;         // what turns are taken on, or -1: none are
    int alone;           // no other run was there when the turn was taken
                         // (where there are no turns, that is not known)
    int shown;           // what is written is seen: anything but a device
                         // such as /dev/null, which is no terminal
    int others_seen;     // another run was there at the start or at a turn
    long long turn_asked_at;  // when the run began to wait for a turn it has
                              // not had since, or 0
    int turn_stuck;      // the run that has the turn kept it past the bound:
                         // writes go without it until it is free again
    int is_terminal;     // a terminal (on Windows, a console)
    int colour;          // colour is wanted there (colour_wanted), where
                         // MAKE_TERMOUT counts only for the file make hands
                         // a recipe under --output-sync, one already
                         // unlinked: make sets it for every recipe, and a
                         // recipe's own "> build.log" must not get colour
    int links;           // links may go there: it is seen on a terminal (it
                         // is one, or make's file for one, as above) whose
                         // TERM is set and not "dumb", whatever forced the
                         // colour
    int rows, columns;   // the terminal's size at the start, each 0 when
                         // it does not say
    char pipe[pipe_identity_max];  // the pipe's identity (pipe_identity),
                                   // or "" for none
    int behind;          // writes go on in a thread of their own (a
                         // terminal, where the system has threads)
    int writing;         // a write begun has not been ended
    long written;        // what a write made at once gave, and its errno
    int written_errno;
};

// Looks at standard output, once for the whole run.
void output_open(output_t *o);
// The part of output_open that both systems do alike, once fd, shown and
// is_terminal are known; make_file: standard output is an unlinked regular
// file, as make hands a recipe under --output-sync.
void output_settle(output_t *o, int make_file);

// Writes a first piece of p[0..n) as above. Returns the bytes written,
// 0 when nothing can be written now (no room, or a signal came or is
// waiting to be acted on), or -1 with errno set when the output failed.
// write_mask is the signal mask to wait in when the write may block, and
// within_ms, when not 0, how long it may wait.
long output_write(const output_t *o, const char *p, size_t n, const sigset_t *write_mask,
                  int within_ms);

// A write begun, to be ended once it has gone out: onto a terminal it
// goes on behind, in a thread of its own, while the next lines are read
// and coloured (the terminal's own time, within the system, is most of
// what a coloured run takes); elsewhere it is made at once. One at a time;
// p[0..n) stays as it is until the write has ended.
void output_begin_write(output_t *o, const char *p, size_t n, const sigset_t *write_mask,
                        int within_ms);
// Whether the write begun has ended; if so, what output_write would have
// returned goes to *result, errno with it, and the next may begin.
int output_write_ended(output_t *o, long *result);
// Readable once a write going on behind has ended; -1 while none does.
int output_written_fd(const output_t *o);
// Cuts short a write going on behind that waits for room, and waits for
// it to end, for no longer than a second: what a stop or the end of the
// run must not wait for. Only async-signal-safe calls.
void output_cut_write(output_t *o);

// What each system does for the writes above, behind output_begin_write:
// begins o's write of p[0..n) behind, returning 0, or -1 where it cannot
// (then it is made at once); whether it has ended, and what it gave
// (errno in *err).
int write_behind(const output_t *o, const char *p, size_t n, const sigset_t *write_mask);
int write_behind_ended(long *result, int *err);

// Moves up to n bytes from the pipe in_fd to o without a copy, never
// waiting; the caller keeps to whole lines. Returns as output_write does
// (ENOSYS where the system cannot).
long output_move(const output_t *o, int in_fd, size_t n);

// Whether another huecap that is still running writes to the same
// terminal, pipe or file as o. From here on this run counts as one for
// those that start later, until it ends, and takes turns with them; one
// that cannot tell counts itself alone and takes none.
int output_shared_with_other_runs(output_t *o);

// Takes the turn at o, and notes whether this run is alone there now:
// at once, or with wait once the run that has it gives it back, the
// signals of wait_mask let through and, when within_ms is not 0, for no
// longer than that. Returns 1 once it is this run's (also where there are
// no turns), 0 when it is not to be had now (another run has it, or a
// signal came or is waiting to be acted on).
//
// A run that has the turn can be stopped without a word (SIGSTOP, or
// SIGTTOU under stty tostop) and keep it as long as it stays stopped: one
// that waits output_turn_wait_ms in all for it returns 1 without it, and
// writes without turns until the turn is free again.
const int output_turn_wait_ms = 2000;
int output_take_turn(output_t *o, int wait, const sigset_t *wait_mask, int within_ms);
void output_give_turn(const output_t *o);

// Whether other runs share o's output: one was there at the start or at
// one of this run's turns, or one is there now.
int output_shared(const output_t *o);
