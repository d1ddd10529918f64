// What huecap does with signals, in one place.
//
// - A signal the caller left ignored (nohup, a background job) stays
//   ignored, in huecap and in the compiler; no handler goes over it. One
//   the caller blocked stays blocked in both (SIGCHLD only in the compiler).
// - SIGINT from the terminal reaches the whole group, the compiler too:
//   huecap shows what the compiler wrote, and once it has ended, ends by
//   SIGINT. A second one ends huecap at once, after the hook
//   on_last_interrupt gives (the terminal's own colours).
// - SIGINT sent to huecap alone (kill), SIGTERM, SIGHUP and SIGQUIT are
//   passed on to the compiler; huecap ends by the signal once the
//   compiler has.
// - SIGPIPE is ignored, so a reader that went away shows as EPIPE.
// - SIGTSTP is noted, for the caller to put the terminal's normal colour
//   back before it stops huecap with stop_for_terminal, and the colour it
//   showed again when it goes on.
// - SIGCHLD is back at its default at start, so the compiler's end is seen.
//
// The handlers only note what arrived (but for the second Ctrl-C). The
// signals are blocked but while huecap waits (wait_mask) or writes to an
// output that may block (write_mask), and are acted on in the replay loop.
// This layer knows nothing of huecap above the platform: what is to be
// done for a signal it leaves to a hook or to the caller of
// act_on_signals, through the state it reports.
//
// The calls that return an int give 0, or -1 with errno set when the
// system refused a signal's disposition, mask or timer.
#pragma once

#include <signal.h>
#include <sys/types.h>

struct signal_state {
    sigset_t wait_mask;    // the run's signals unblocked
    sigset_t write_mask;   // the same but SIGCHLD: the compiler's end must
                           // not cut a write short
    int stop_signal;       // what huecap was asked to stop by, or 0
    int stop_for_terminal; // SIGTSTP came: stop_for_terminal is due
};

// Notes the caller's dispositions and signal mask; puts SIGCHLD back.
int signals_at_start(void);
// Sets the dispositions for the run, as above.
int signals_for_run(signal_state *s);
// What a second Ctrl-C does before huecap ends at once: only
// async-signal-safe calls, from the handler.
void on_last_interrupt(void (*hook)(void));
// What the compiler starts with: the signals to put back to their default
// action, and the caller's signal mask.
void signals_for_child(sigset_t *defaults, sigset_t *mask);
// Whether the compiler is to start with SIGCHLD ignored, as the caller had
// it (huecap itself needs it at its default).
int child_ignores_sigchld(void);

// Acts on the signals that arrived since the last call: passes them on to
// the child (0 once it is gone), and notes a stop for the terminal.
void act_on_signals(signal_state *s, pid_t child);
// Stops this process as SIGTSTP would have, until SIGCONT.
int stop_for_terminal(signal_state *s);
// Whether a signal arrived that act_on_signals has not acted on yet: then
// no write that may block is begun, and the loop does not wait.
int signals_waiting(void);

// From now on, SIGALRM cuts short a write still waiting for room ms from
// now (0: no longer). Only for once the compiler has started: a caller that
// ignores SIGALRM would otherwise find it at its default there.
int write_deadline(int ms);

// Ends the process by sig, as if it had never been caught, and without a
// core; when that cannot kill (it was ignored at start, or does not kill
// by default), exits with 128 + sig.
[[noreturn]] void end_by_signal(int sig);
