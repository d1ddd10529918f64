#include "signals.h"

#include <string.h>
#include <unistd.h>

#include "console.h"

static const int passed_on[] = {SIGTERM, SIGHUP, SIGQUIT};
static const int noted[] = {SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCHLD};
// What a compiler should get at their defaults unless the caller said not to.
static const int child_defaults[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGTSTP};

static sigset_t ignored;       // ignored by the caller
static sigset_t caller_mask;
static sigset_t wait_mask;
static volatile sig_atomic_t arrived[NSIG];
static int forwarded;

static void note(int sig)
{
    arrived[sig] = 1;
}

void signals_at_start(void)
{
    sigemptyset(&ignored);
    for (int sig : child_defaults) {
        struct sigaction old;
        if (sigaction(sig, 0, &old) == 0 && old.sa_handler == SIG_IGN)
            sigaddset(&ignored, sig);
    }
    sigprocmask(SIG_SETMASK, 0, &caller_mask);
    // An ignored SIGCHLD would reap the compiler unseen.
    signal(SIGCHLD, SIG_DFL);
}

int ignored_at_start(int sig)
{
    return sigismember(&ignored, sig) == 1;
}

static void note_on(int sig)
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = note;
    action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, 0);
}

void signals_for_run(void)
{
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int sig : noted) {
        if (ignored_at_start(sig))
            continue;
        note_on(sig);
        sigaddset(&blocked, sig);
    }
    static const int ignored_for_run[] = {SIGINT, SIGPIPE};
    for (int sig : ignored_for_run)
        if (!ignored_at_start(sig))
            signal(sig, SIG_IGN);
    sigset_t now;
    sigprocmask(SIG_BLOCK, &blocked, &now);
    // A signal the caller blocked stays blocked but for SIGCHLD, without
    // which the compiler's end would go unseen.
    wait_mask = now;
    for (int sig : noted)
        if (sig == SIGCHLD || !sigismember(&caller_mask, sig))
            sigdelset(&wait_mask, sig);
}

void signals_for_child(sigset_t *defaults, sigset_t *mask)
{
    sigemptyset(defaults);
    for (int sig : child_defaults)
        if (!ignored_at_start(sig))
            sigaddset(defaults, sig);
    sigaddset(defaults, SIGCHLD);
    *mask = caller_mask;
}

const sigset_t *signals_wait_mask(void)
{
    return &wait_mask;
}

// Stops this process as SIGTSTP would have, with the terminal in its own
// colours meanwhile.
static void stop_for_terminal(void)
{
    console_suspend();
    signal(SIGTSTP, SIG_DFL);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    raise(SIGTSTP);  // pending until unblocked here; stops until SIGCONT
    sigprocmask(SIG_UNBLOCK, &tstp, 0);
    sigprocmask(SIG_BLOCK, &tstp, 0);
    note_on(SIGTSTP);
    console_resume();
}

void act_on_signals(pid_t child)
{
    for (int sig : passed_on) {
        if (!arrived[sig])
            continue;
        arrived[sig] = 0;
        forwarded = sig;
        if (child > 0)
            kill(child, sig);
    }
    if (arrived[SIGTSTP]) {
        arrived[SIGTSTP] = 0;
        stop_for_terminal();
    }
    arrived[SIGCHLD] = 0;  // the loop looks at the child every time anyway
}

int forwarded_signal(void)
{
    return forwarded;
}

void end_by_signal(int sig)
{
    if (ignored_at_start(sig))
        _exit(128 + sig);
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, 0);
    raise(sig);
    _exit(128 + sig);  // a signal whose default is to go on
}
