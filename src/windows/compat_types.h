// The constants and types of POSIX that huecap's portable files and their
// tests name, for the Windows build: taken in front of every file of both.
#pragma once

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/types.h>

// Windows names longer paths than MAX_PATH, and huecap's fixed buffers
// for paths are as long as Linux's.
#undef PATH_MAX
#define PATH_MAX 4096

#ifndef O_CLOEXEC
#define O_CLOEXEC _O_NOINHERIT
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0  // files and pipes are opened as they are
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif

// Signals that Windows has no way to send; only their numbers are named.
#ifndef SIGHUP
#define SIGHUP 1
#endif
#ifndef SIGQUIT
#define SIGQUIT 3
#endif
#ifndef SIGPIPE
#define SIGPIPE 13
#endif
#ifndef SIGALRM
#define SIGALRM 14
#endif
#ifndef SIGCHLD
#define SIGCHLD 17
#endif
#ifndef SIGTSTP
#define SIGTSTP 20
#endif
typedef struct {
    int si_code;
} siginfo_t;
#ifndef _POSIX
typedef _sigset_t sigset_t;
#endif

#ifndef sigemptyset
#define sigemptyset(set) (*(set) = 0, 0)
#define sigaddset(set, sig) (*(set) |= 1ull << (sig), 0)
#define sigismember(set, sig) ((*(set) >> (sig)) & 1)
#endif
