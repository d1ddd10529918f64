// Ending by a signal, so that a calling shell or make sees a death by that
// signal (a shell loop stops at Ctrl-C) rather than a plain exit status.
#pragma once

// Runs handler on SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE.
void on_ending_signals(void (*handler)(int));

// Takes back the handler of sig and raises it: the process ends as if the
// signal had never been caught. Safe in a signal handler.
[[noreturn]] void end_by_signal(int sig);
