// The command runner: starts the compiler with its output on the capture.
//
// The command is a list of words, each passed on whole as the program's
// argument; there is no shell, so nothing in a word is interpreted. The
// first word is found on PATH as a shell finds it.
#pragma once

#include <sys/types.h>

// Starts argv[0] with standard output and standard error both on
// capture_fd (one open file description, so the two streams keep their
// order), with SIGINT, SIGQUIT, SIGTERM, SIGHUP and SIGPIPE at their
// default actions and no signal blocked, and with none of this process's
// close-on-exec descriptors. Returns 0 and the child's id, or -1 with errno
// set: E2BIG when the system refuses the command as too long.
int spawn_command(char *const *argv, int capture_fd, pid_t *pid);

// The status a shell ends with when it cannot run a program for the
// reason err: 127 when it is not there, 126 when it cannot be run, or -1
// when the reason is no fault of the program's.
int spawn_failure_status(int err);
// The reason in words, as a shell says it: "Is a directory" for a folder.
const char *spawn_failure_reason(const char *program, int err);

// Waits for a child started by spawn_command. Returns its exit status,
// 128 + N when signal N ended it (and N in *ended_by, else 0 there), or -1
// with errno set.
int wait_command(pid_t pid, int *ended_by);

// Both steps. Meanwhile SIGTERM and SIGHUP sent to this process are passed
// on to the child instead of ending this process; forwarded_signal() then
// tells which came last, so the caller can end by it once the child is gone.
// Returns the child's status, or -1 with errno set when it could not start.
int run_command(char *const *argv, int capture_fd, int *ended_by);
int forwarded_signal(void);
