// Ctrl-C and Ctrl-Break on Windows. The console sends them to every
// process attached to it, so the compiler gets its own: the first leaves
// huecap reading what the compiler writes as it stops, to end with its
// status; a second ends huecap at once, with the console's colour put
// back. A console closed, or the session ending, puts it back too.
// Windows has no other signals for huecap to pass on or stop by.
#include "signals.h"

#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include "platform.h"

static volatile LONG interrupts;
static void (*last_interrupt_hook)(void);

static BOOL WINAPI on_console_event(DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        if (InterlockedIncrement(&interrupts) == 1)
            return TRUE;
        if (last_interrupt_hook)
            last_interrupt_hook();
        ExitProcess(STATUS_CONTROL_C_EXIT);
    }
    // Closed or logged off: Windows ends the process once this returns.
    if (last_interrupt_hook)
        last_interrupt_hook();
    return FALSE;
}

int signals_at_start(void)
{
    return 0;
}

int signals_for_run(signal_state *s)
{
    memset(s, 0, sizeof *s);
    sigemptyset(&s->wait_mask);
    sigemptyset(&s->write_mask);
    return SetConsoleCtrlHandler(on_console_event, TRUE) ? 0 : -1;
}

void on_last_interrupt(void (*hook)(void))
{
    last_interrupt_hook = hook;
}

void signals_for_child(sigset_t *defaults, sigset_t *mask)
{
    sigemptyset(defaults);
    sigemptyset(mask);
}

int child_ignores_sigchld(void)
{
    return 0;
}

void act_on_signals(signal_state *, pid_t)
{
}

int stop_for_terminal(signal_state *s)
{
    s->stop_for_terminal = 0;
    return 0;
}

int signals_waiting(void)
{
    return 0;
}

int write_deadline(int)
{
    return 0;
}

[[noreturn]] void end_by_signal(int sig)
{
    fflush(stdout);
    ExitProcess(sig == SIGINT || sig == SIGBREAK ? STATUS_CONTROL_C_EXIT : 128 + sig);
}
