// Text console on an ANSI terminal.
//
// Colour numbers are those of the PC text palette (0 black .. 15 white), not
// ANSI's order; the console maps them. What is written waits in a buffer
// that grows as needed, until the replay sends it on with console_send
// (a piece at a time, as the output takes it) or console_flush (all of
// it, waiting for room), and at exit.
//
// A write that fails ends all writing: what follows is dropped, and
// console_error() tells why.
#pragma once

#include <signal.h>
#include <stddef.h>

#include "output.h"
#include "palette.h"

// The terminal's own colours, whatever they are: we cannot ask a terminal
// for them, so the normal attribute is "no colour set" rather than a number.
const int NORMAL_ATTRIBUTE = -1;

struct text_info {
    int normattr;    // attribute the screen had when the program started
};

void gettextinfo(text_info *info);
// Sets the foreground colour, keeping the background.
void textcolor(int colour);
// Sets the whole attribute: background in bits 4-6, foreground in bits 0-3,
// or NORMAL_ATTRIBUTE.
void textattr(int attribute);
// Writes text at the cursor in the current attribute; cwrite takes bytes,
// NULs included.
void cputs(const char *text);
void cwrite(const char *text, size_t length);

// Where the console writes from now on, taking turns at output (which
// stays the caller's, for as long as the process runs); until this is
// called, plainly to standard output, as blocking writes.
void console_open(output_t *output, const sigset_t *write_mask);
// Drops what waits and all the console knew, back to plain writes to
// standard output: a fresh console, as for a test.
void console_close(void);
// Bytes waiting to be sent.
size_t console_pending(void);
// Of those, the bytes that no write has begun with: what the next one
// will take.
size_t console_queued(void);
// What to make ready, at most, while a write goes on: the fewer the
// writes, the fewer the times a terminal waits for the next. Room for it
// is kept beside a write going on behind, which no bytes may move under.
const size_t console_queue_bytes = 256 * 1024;
// Sends what the output takes now; an output that can only block, and
// the turn at an output shared with other runs, are waited for, up to
// within_ms when that is not 0. Returns the bytes sent, or -1 once the
// output has failed.
long console_send(int within_ms);
// Writes text on at once as far as an output that never blocks takes it,
// past the buffer when nothing waits there and the turn is to be had at
// once; the rest waits as with cwrite.
void cwrite_now(const char *text, size_t length);
// Whether bytes can ever go from a pipe straight to the output: it is a
// pipe that never blocks huecap.
int console_may_move(void);
// Whether they may now: nothing waits to be sent, and this run had the
// pipe to itself at its last turn.
int console_can_move(void);
// Moves the first length bytes of the pipe in_fd, which are bytes, to the
// output without a copy, as cwrite_now would write them; they must be
// whole lines that need no change. Returns the bytes moved, 0 when none
// can go now, -1 once the output has failed.
long console_move(int in_fd, const char *bytes, size_t length);
// What is buffered now is a block: it goes out whole among other runs
// that share the output, none of their writes between its first byte and
// its last.
void console_block(void);
// Sends all, waiting for room up to within_ms (-1: as long as it takes).
void console_flush(int within_ms);
// Whether other runs share the output (output_shared).
int console_shared(void);
// The descriptor to wait on for room.
int console_fd(void);
// What the output's taking more waits for: room in room_fd, or the end of
// a write going on behind, once ended_fd can be read; the other is -1.
void console_wait_fds(int *room_fd, int *ended_fd);
// From now on every write is made here, not behind: asked to stop, a
// write must come back in time, and each write's bytes count as it ends.
// Cuts short a write going on behind; returns whether it took any bytes.
int console_write_here(void);
// The errno of the write that failed, or 0.
int console_error(void);
// From a signal handler, as the process ends at once: the terminal's own
// colours, straight to the output.
void console_reset_now(void);
// Before the process stops: what is buffered goes out as far as the
// output takes it at once (a reader in the same job stops too); then a
// sequence the output took only part of is ended, and the terminal's own
// colours go straight to it, ahead of what still waits; then the turn
// goes back to the other runs. console_resume puts the colour those bytes
// were written in back in front of them.
void console_suspend(void);
void console_resume(void);
