// What the CI formats ask of the system, behind one header: ci_system.cc
// on POSIX systems, ci_system_windows.cc on Windows.
#pragma once

#include <stddef.h>
#include <sys/types.h>

// Up to n bytes of fd at offset at, as pread reads them.
long ci_read_at(int fd, char *bytes, size_t n, long long at);

// A temporary file of this run's own, gone once closed, in TMPDIR (else
// the system's folder for them). Returns its descriptor, or -1 with errno.
int ci_temporary_file(void);

// A report's file, made when it is not there: for reading and writing,
// with (append) every write at its end. When within is not 0, path[0..within)
// is a folder the user gave and the rest a path a profile gave, which may
// pass through no symbolic link (a cloned repository brings both): then
// such a link is refused with ELOOP. Returns a descriptor, or -1 with errno.
int ci_open_report(const char *path, int append, size_t within);
// Cuts fd to at bytes, and goes there. Returns 0, or -1 with errno.
int ci_truncate(int fd, long long at);

// Takes the lock on a report, waiting for the run that has it; the lock
// goes with the run. Returns 0, or -1 with errno set.
int ci_lock_report(int fd);
void ci_unlock_report(int fd);

// Runs argv (found on PATH, without a shell) with input_fd, from its
// start, as its standard input and its output on output_fd, and waits for it, for
// timeout_ms at most (then its process group is killed). Returns its exit status, or -1
// with errno set: ENOENT when it is not there, ETIMEDOUT.
int ci_run_with_input(char *const *argv, int input_fd, int output_fd, int timeout_ms);

// Which command line of a shell this run is part of, for telling one
// build from the next where no CI system names the job.
void ci_command_line_key(char *out, size_t size);
