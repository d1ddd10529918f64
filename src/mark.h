// Folder marks: how a run under another huecap tells the outer run the
// folder each message of its came from, which it knows exactly where the
// outer run, reading the Entering lines of makes that run side by side,
// can only guess.
//
// The outer run offers marks to the command it runs: HUECAP_MARKS in its
// environment holds a random token and the identity of the outer run's
// pipe. A run whose standard output is that very pipe puts a mark in front
// of each message line that names a file by a relative name:
// ESC "]huecap;" TOKEN ";" FOLDER ESC "\", the folder percent-encoded, an
// OSC sequence a terminal would show as nothing. The outer run takes the
// mark off before the line is shown, logged or classified. Output that
// goes anywhere else (a file, another pipe, a terminal) gets none, and
// text a compiler quotes cannot forge one: it does not know the token.
#pragma once

#include <limits.h>
#include <stddef.h>

const size_t mark_token_length = 32;
// Room for a mark of any folder.
const size_t mark_max = 3 * PATH_MAX + mark_token_length + 16;

// Offers marks to the commands that will write into the pipe whose read
// end is read_fd: the token goes to token (NUL-terminated) and, with the
// pipe's identity, into the environment. Returns 1, or 0 when no token
// can be had (then none is offered, as marks_withdraw).
int marks_offer(int read_fd, char token[mark_token_length + 1]);
// Offers none to the command: an offer found in the environment was made
// to this run, not to the commands it runs.
void marks_withdraw(void);

// Whether the environment offers marks for the pipe whose identity is
// pipe (pipe_identity's; "" for none): the token then goes to token.
int marks_asked(const char *pipe, char token[mark_token_length + 1]);

// The mark of folder (absolute) into out; its length, 0 when the folder is
// not absolute.
size_t mark_write(const char *token, const char *folder, char out[mark_max]);

// The length of the mark that line[0..length) starts with, 0 for none. A
// mark of token (a whole one, of an absolute folder) sets *ours and puts
// its folder in folder; one of another token is only to be taken off.
size_t mark_read(const char *token, const char *line, size_t length, char folder[PATH_MAX],
                 int *ours);
