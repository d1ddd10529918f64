#include "runner.h"

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "selfpath.h"

#ifndef REDIR_FROM_BIN
#define REDIR_FROM_BIN "../libexec/huecap"
#endif

extern char **environ;

static const size_t path_size = 512;

// Puts the path of the redirector in path; 0, or -1 when there is none.
static int redirector_path(char *path, size_t size)
{
    char dir[path_size];
    if (program_folder(dir, sizeof dir) != 0)
        return -1;
    // The install's folder first: an installed huecap may share bin/ with
    // an unrelated program called redir.
    static const char *const places[] = {"%s/" REDIR_FROM_BIN "/redir", "%s/redir"};
    for (const char *place : places) {
        int n = snprintf(path, size, place, dir);
        if (n > 0 && (size_t)n < size && access(path, X_OK) == 0)
            return 0;
    }
    return -1;
}

int spawn_command(const char *command, pid_t *pid)
{
    char words[command_line_size];
    char *argv[command_line_size / 2 + 1];
    size_t length = strlen(command);
    if (length >= sizeof words) {
        errno = E2BIG;
        return -1;
    }
    memcpy(words, command, length + 1);

    int argc = 0;
    for (char *p = words; *p;) {
        while (*p == ' ' || *p == '\t')
            *p++ = '\0';
        if (!*p)
            break;
        argv[argc++] = p;
        while (*p && *p != ' ' && *p != '\t')
            p++;
    }
    argv[argc] = 0;
    if (argc == 0) {
        errno = ENOENT;
        return -1;
    }

    char redir[path_size];
    const char *program = argv[0];
    if (strcmp(argv[0], "redir") == 0) {
        if (redirector_path(redir, sizeof redir) != 0) {
            errno = ENOENT;
            return -1;
        }
        program = redir;
    }

    posix_spawnattr_t attr;
    int err = posix_spawnattr_init(&attr);
    if (err) {
        errno = err;
        return -1;
    }
    // An ignored signal stays ignored across exec: without this the
    // compiler would not stop at Ctrl-C while huecap ignores SIGINT.
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGHUP);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    if (program == argv[0])
        err = posix_spawnp(pid, program, 0, &attr, argv, environ);
    else
        err = posix_spawn(pid, program, 0, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (err) {
        errno = err;
        return -1;
    }
    return 0;
}

int wait_command(pid_t pid, int *ended_by)
{
    *ended_by = 0;
    int status;
    pid_t r;
    do
        r = waitpid(pid, &status, 0);
    while (r < 0 && errno == EINTR);
    if (r < 0)
        return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) {
        *ended_by = WTERMSIG(status);
        return 128 + *ended_by;
    }
    return -1;
}

static volatile sig_atomic_t child_pid;
static volatile sig_atomic_t forwarded;

static void forward(int sig)
{
    forwarded = sig;
    if (child_pid > 0)
        kill((pid_t)child_pid, sig);
}

int forwarded_signal(void)
{
    return forwarded;
}

int run_command(const char *command, int *ended_by)
{
    static const int passed_on[] = {SIGTERM, SIGHUP};
    struct sigaction action, saved[2];
    memset(&action, 0, sizeof action);
    action.sa_handler = forward;
    sigemptyset(&action.sa_mask);
    // In place before the child exists, so that no signal slips through
    // between its start and the handler.
    child_pid = 0;
    forwarded = 0;
    for (int i = 0; i < 2; i++)
        sigaction(passed_on[i], &action, &saved[i]);

    pid_t pid;
    int ret = -1;
    if (spawn_command(command, &pid) == 0) {
        child_pid = pid;
        if (forwarded)
            kill(pid, forwarded);
        ret = wait_command(pid, ended_by);
    }
    int err = errno;
    for (int i = 0; i < 2; i++)
        sigaction(passed_on[i], &saved[i], 0);
    errno = err;
    return ret;
}
