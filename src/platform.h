// What differs between the systems huecap runs on, behind one header:
// platform_linux.cc takes what only Linux has, platform_posix.cc makes do
// with what POSIX gives, and platform_shared.cc holds what both do alike,
// turns.cc their locks. The rest of huecap knows neither.
#pragma once

#include <signal.h>
#include <stddef.h>

// A pipe whose two ends are closed on exec. Returns 0, or -1 with errno set.
int open_pipe(int fds[2]);

// Raises the capacity of the pipe fd to size bytes, where the system
// allows it; where it does not (another system, or the per-user quota of
// pipe memory spent), the pipe stays as it is. Returns the capacity it
// has, or 0 where that is not known.
size_t enlarge_pipe(int fd, size_t size);

// Copies into p up to n bytes of what the pipe fd holds, leaving them in
// it. Returns the number of bytes, 0 when the pipe is empty and every
// writer has closed it, or -1 with errno set: EAGAIN when it is empty,
// ENOSYS where the system cannot.
long peek_pipe(int fd, char *p, size_t n);
// Moves up to n bytes from the pipe in_fd to out_fd within the system,
// without copying them through this process, and without waiting for room
// or for bytes. Returns the number moved, or -1 with errno set (EAGAIN:
// none now; ENOSYS where the system cannot).
long move_from_pipe(int in_fd, int out_fd, size_t n);

// A file description of this process's own for what fd is open on, not a
// copy of fd's (which other processes share), opened with flags and
// O_NONBLOCK, closed on exec; -1 where none can be had.
int reopen_own_description(int fd, int flags);

// Runs that share an output find each other, and take turns at it, by
// write locks on it: each holds a byte while it runs, the one at its
// process id or, where a run of another PID namespace has that, the next
// free one; the turn is the byte at 0, which no process id uses. A run that dies
// loses its locks with it.
//
// Counts this run present on the output fd from now on, until it ends, and
// returns the descriptor its locks are taken on: own_fd (a description of
// this run's own for fd, opened for writing, or -1), one made for them,
// or fd itself. -1 when no lock can be had: such a run cannot tell whether
// others share the output, and takes no turns.
int share_output(int fd, int own_fd);
// Whether another run that is still running counts itself present on the
// output of lock_fd (share_output's). 0 when that cannot be told.
int other_run_present(int lock_fd);
// Takes the turn, with wait once the run that has it gives it back.
// Returns 0 once taken, or -1 with errno set: EAGAIN when another run has
// it (without wait), EINTR when a signal came first (with wait).
int take_turn(int lock_fd, int wait);
void give_turn(int lock_fd);

// The rows and columns of the terminal fd is on, each 0 when it does not say.
void terminal_size(int fd, int *rows, int *columns);

// This machine's name, as links to its files name their host, in name
// (size bytes, NUL-terminated); "" when the system does not tell or it
// does not fit.
void host_name(char *name, size_t size);

// The path of the running executable. Returns 0, or -1 when the system
// does not tell or it does not fit.
int executable_path(char *path, size_t size);

// Whether a SIGINT came from the terminal (to the whole process group)
// rather than from a process that sent it to huecap.
int interrupt_from_terminal(const siginfo_t *info);

// Waits until read_fd or ended_fd can be read, write_fd takes more (each
// -1 for none), a signal that mask lets through arrives, or timeout_ms
// pass (-1: no limit). Returns 0, also when a signal cut the wait short,
// or -1 with errno set when the wait failed.
int wait_for_descriptors(int read_fd, int write_fd, int ended_fd, int timeout_ms,
                         const sigset_t *mask);
// Called by a handler of a signal that mask lets through, so that a wait
// for descriptors ends even when the signal came just before it began:
// only async-signal-safe calls.
void wake_from_signal(void);

// The type of terminal standard output is on, as TERM names it; where the
// system's console sets no TERM, a name of its own for it. Null when none.
const char *terminal_type(void);
// Whether the terminal standard output is on shows links: 0 for a console
// that takes no escape sequences.
int terminal_takes_links(void);
// n bytes no one can guess, for a token only this run and its children
// know. Returns 0, or -1 when the system gives none.
int random_bytes(unsigned char *out, size_t n);
// What tells the pipe fd is open on from every other pipe while it is
// open, as text. Returns 0, or -1 when fd is no pipe or the system does
// not tell.
const size_t pipe_identity_max = 64;
int pipe_identity(int fd, char out[pipe_identity_max]);
// Whether path (UTF-8) names a regular file that is there now.
int is_regular_file(const char *path);
// The user's own folder (HOME; on Windows, else USERPROFILE), or null.
const char *home_folder(void);
