// The command runner: starts the compiler with its output on the pipe.
//
// The command is a list of words, each passed on whole as the program's
// argument; there is no shell, so nothing in a word is interpreted. The
// first word is found on PATH as a shell finds it.
#pragma once

#include <sys/types.h>

// Starts argv[0] with standard output and standard error both on
// output_fd (one open file description, so the two streams keep their
// order), with the signal dispositions and mask that signals_for_child
// gives, and with none of this process's close-on-exec descriptors. A file
// without an interpreter line is run by /bin/sh, as a shell runs it, unless
// it is a program the system cannot run (ENOEXEC then, as from a shell).
// Returns 0 and the child's id, or -1 with errno set: E2BIG when the
// system refuses the command as too long.
int spawn_command(char *const *argv, int output_fd, pid_t *pid);
// As spawn_command, in a process group of its own whose id is the child's,
// so that all it starts can be ended together.
int spawn_command_apart(char *const *argv, int output_fd, pid_t *pid);

// The status a shell ends with when it cannot run a program for the
// reason err: 127 when it is not there, 126 when it cannot be run, or -1
// when the reason is no fault of the program's.
int spawn_failure_status(int err);
// The reason in words, as a shell says it: "Is a directory" for a folder;
// for a script that is there and may be run, "INTERPRETER: bad
// interpreter: " and the reason, as its interpreter is what is missing
// or refused. The caller's, to free; null without memory.
char *spawn_failure_reason(const char *program, int err);

// Whether the child has ended, without waiting. When it has, *status is
// its exit status, or 128 + N when signal N ended it (and N in *ended_by,
// else 0 there).
int command_ended(pid_t pid, int *status, int *ended_by);
