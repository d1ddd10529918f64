// The command runner: what a plain-status `system` is to the driver.
//
// A command line is split at blanks and tabs into words and nothing else is
// interpreted: there is no shell, so quotes, ";", "|", ">", "*" and "$( )"
// reach the program as they stand. The word "redir" names the project's own
// redirector, found in the install's libexec/huecap or beside the running
// executable, never another program of that name on PATH.
#pragma once

#include <stddef.h>
#include <sys/types.h>

const int command_line_size = 16384;

// Starts the command with SIGINT, SIGQUIT, SIGTERM, SIGHUP and SIGPIPE at
// their default actions and no signal blocked, whatever this process does
// with them. Returns 0 and the child's id, or -1 with errno set.
int spawn_command(const char *command, pid_t *pid);

// Waits for a child started by spawn_command. Returns its exit status,
// 128 + N when signal N ended it (and N in *ended_by, else 0 there), or -1
// with errno set.
int wait_command(pid_t pid, int *ended_by);

// Both steps: the child's status, or -1 when it could not be started.
// Meanwhile SIGTERM and SIGHUP sent to this process are passed on to the
// child instead of ending this process; forwarded_signal() then tells
// which came last, so the caller can end by it once the child is gone.
int run_command(const char *command, int *ended_by);
int forwarded_signal(void);
