#include "signals.h"

#include <errno.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform.h"

#include <atomic>

static const int passed_on[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};
static const int noted[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGTSTP, SIGCHLD};
// What a compiler should get at their defaults unless the caller said not to.
static const int child_defaults[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGTSTP};

static sigset_t ignored;       // ignored by the caller
static sigset_t caller_mask;
static int sigchld_ignored;    // by the caller; huecap needs it at its default
// Set by the handlers, which run in whichever thread lets the signal
// through: the replay's, or the one that writes behind.
static std::atomic<int> arrived[NSIG];
static std::atomic<int> interrupted;  // Ctrl-C at the terminal
static std::atomic<int> waiting;      // not acted on yet
static_assert(ATOMIC_INT_LOCK_FREE == 2, "a handler may set them");
static void (*last_interrupt_hook)(void);

static void note(int sig)
{
    int err = errno;
    arrived[sig] = 1;
    waiting = 1;
    wake_from_signal();
    errno = err;
}

// The terminal sends SIGINT to the whole group; kill sends it to huecap
// alone, and then the compiler must get it from huecap.
static void note_interrupt(int, siginfo_t *info, void *)
{
    if (!interrupt_from_terminal(info)) {
        note(SIGINT);
        return;
    }
    if (!interrupted) {
        interrupted = 1;
        waiting = 1;
        wake_from_signal();
        return;
    }
    // A second Ctrl-C: the user will not wait for the rest.
    if (last_interrupt_hook)
        last_interrupt_hook();
    end_by_signal(SIGINT);
}

void on_last_interrupt(void (*hook)(void))
{
    last_interrupt_hook = hook;
}

int signals_at_start(void)
{
    sigemptyset(&ignored);
    for (int sig : child_defaults) {
        struct sigaction old;
        if (sigaction(sig, 0, &old) != 0)
            return -1;
        if (old.sa_handler == SIG_IGN)
            sigaddset(&ignored, sig);
    }
    struct sigaction old;
    if (sigaction(SIGCHLD, 0, &old) != 0)
        return -1;
    sigchld_ignored = old.sa_handler == SIG_IGN;
    if (sigprocmask(SIG_SETMASK, 0, &caller_mask) != 0)
        return -1;
    // An ignored SIGCHLD would reap the compiler unseen; the compiler gets
    // it ignored again.
    return signal(SIGCHLD, SIG_DFL) == SIG_ERR ? -1 : 0;
}

static int ignored_at_start(int sig)
{
    return sigismember(&ignored, sig) == 1;
}

// No SA_RESTART: a signal cuts short a write that an output stuck
// behind a slow reader keeps waiting in.
static int note_on(int sig)
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    if (sig == SIGINT) {
        action.sa_sigaction = note_interrupt;
        action.sa_flags = SA_SIGINFO;
    } else {
        action.sa_handler = note;
        action.sa_flags = SA_NOCLDSTOP;
    }
    sigemptyset(&action.sa_mask);
    return sigaction(sig, &action, 0);
}

int signals_for_run(signal_state *s)
{
    memset(s, 0, sizeof *s);
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int sig : noted) {
        if (ignored_at_start(sig))
            continue;
        if (note_on(sig) != 0)
            return -1;
        sigaddset(&blocked, sig);
    }
    if (!ignored_at_start(SIGPIPE) && signal(SIGPIPE, SIG_IGN) == SIG_ERR)
        return -1;
    sigset_t now;
    if (sigprocmask(SIG_BLOCK, &blocked, &now) != 0)
        return -1;
    // A signal the caller blocked stays blocked but for SIGCHLD, without
    // which the compiler's end would go unseen.
    s->wait_mask = now;
    for (int sig : noted)
        if (sig == SIGCHLD || !sigismember(&caller_mask, sig))
            sigdelset(&s->wait_mask, sig);
    s->write_mask = s->wait_mask;
    sigaddset(&s->write_mask, SIGCHLD);
    return 0;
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

int child_ignores_sigchld(void)
{
    return sigchld_ignored;
}

int stop_for_terminal(signal_state *s)
{
    s->stop_for_terminal = 0;
    if (signal(SIGTSTP, SIG_DFL) == SIG_ERR)
        return -1;
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    if (raise(SIGTSTP) != 0)  // pending until unblocked here; stops until SIGCONT
        return -1;
    if (sigprocmask(SIG_UNBLOCK, &tstp, 0) != 0 || sigprocmask(SIG_BLOCK, &tstp, 0) != 0)
        return -1;
    return note_on(SIGTSTP);
}

void act_on_signals(signal_state *s, pid_t child)
{
    waiting = 0;
    for (int sig : passed_on) {
        if (!arrived[sig])
            continue;
        arrived[sig] = 0;
        s->stop_signal = sig;
        if (child > 0)
            kill(child, sig);
    }
    if (interrupted && !s->stop_signal)
        s->stop_signal = SIGINT;  // the terminal told the compiler itself
    if (arrived[SIGTSTP]) {
        arrived[SIGTSTP] = 0;
        s->stop_for_terminal = 1;
    }
    arrived[SIGCHLD] = 0;  // the loop looks at the child every time anyway
}

int signals_waiting(void)
{
    return waiting;
}

// Only there to cut a write short.
static void cut_short(int)
{
}

int write_deadline(int ms)
{
    static int installed;
    if (!installed) {
        struct sigaction action;
        memset(&action, 0, sizeof action);
        action.sa_handler = cut_short;
        sigemptyset(&action.sa_mask);
        if (sigaction(SIGALRM, &action, 0) != 0)
            return -1;
        installed = 1;
    }
    struct itimerval timer;
    memset(&timer, 0, sizeof timer);
    timer.it_value.tv_sec = ms / 1000;
    timer.it_value.tv_usec = (ms % 1000) * 1000;
    return setitimer(ITIMER_REAL, &timer, 0);
}

// The signals whose default action leaves a core.
static int leaves_core(int sig)
{
    static const int with_core[] = {SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS,
                                    SIGFPE,  SIGSEGV, SIGSYS, SIGXCPU, SIGXFSZ};
    for (int s : with_core)
        if (s == sig)
            return 1;
    return 0;
}

void end_by_signal(int sig)
{
    if (ignored_at_start(sig))
        _exit(128 + sig);
    // The core would be huecap's, of no use to anyone, and where a shell
    // runs one compile after another, one for each.
    if (leaves_core(sig)) {
        struct rlimit none = {0, 0};
        setrlimit(RLIMIT_CORE, &none);
    }
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, 0);
    raise(sig);
    _exit(128 + sig);  // a signal whose default is to go on
}
