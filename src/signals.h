// What huecap does with signals, in one place.
//
// - A signal the caller left ignored (nohup, a background job) stays
//   ignored, in huecap and in the compiler; no handler goes over it. One
//   the caller blocked stays blocked in both (SIGCHLD only in the compiler).
// - SIGINT is ignored while the compiler runs: the terminal sends it to
//   the compiler too, and huecap stays to replay what was captured.
// - SIGTERM, SIGHUP and SIGQUIT sent to huecap are passed on to the
//   compiler; huecap replays until the compiler has ended, then ends by
//   the signal it got.
// - SIGPIPE is ignored, so a reader that went away shows as EPIPE.
// - SIGTSTP puts the terminal's normal colour back before huecap stops,
//   and the colour it showed again when it goes on.
// - SIGCHLD is back at its default at start, so the compiler's end is seen.
//
// The handlers only note what arrived. Outside signals_wait_mask the
// signals are blocked, so they are taken only while huecap waits, and
// acted on right after, in the replay loop.
#pragma once

#include <signal.h>
#include <sys/types.h>

// Notes the caller's dispositions and signal mask; puts SIGCHLD back.
void signals_at_start(void);
// Sets the dispositions for the run, as above.
void signals_for_run(void);
// What the compiler starts with: the signals to put back to their default
// action, and the caller's signal mask.
void signals_for_child(sigset_t *defaults, sigset_t *mask);
// The mask to wait with: the run's signals unblocked.
const sigset_t *signals_wait_mask(void);

// Acts on the signals that arrived since the last call: passes them on to
// the child (0 once it is gone), or stops for the terminal.
void act_on_signals(pid_t child);
// The last signal passed on to the child, or 0.
int forwarded_signal(void);

int ignored_at_start(int sig);

// Ends the process by sig, as if it had never been caught; when that
// cannot kill (it was ignored at start), exits with 128 + sig.
[[noreturn]] void end_by_signal(int sig);
