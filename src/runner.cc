#include "runner.h"

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

int spawn_command(char *const *argv, int capture_fd, pid_t *pid)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    int err = posix_spawn_file_actions_init(&actions);
    if (err) {
        errno = err;
        return -1;
    }
    err = posix_spawnattr_init(&attr);
    if (err) {
        posix_spawn_file_actions_destroy(&actions);
        errno = err;
        return -1;
    }

    // An ignored signal stays ignored across exec: without this the
    // compiler would not stop at Ctrl-C while huecap ignores SIGINT.
    sigset_t defaults, none;
    sigemptyset(&defaults);
    static const int reset[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE};
    for (int sig : reset)
        sigaddset(&defaults, sig);
    sigemptyset(&none);
    if (!err)
        err = posix_spawn_file_actions_adddup2(&actions, capture_fd, STDOUT_FILENO);
    if (!err)
        err = posix_spawn_file_actions_adddup2(&actions, capture_fd, STDERR_FILENO);
    if (!err)
        err = posix_spawnattr_setsigdefault(&attr, &defaults);
    if (!err)
        err = posix_spawnattr_setsigmask(&attr, &none);
    if (!err)
        err = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (!err)
        err = posix_spawnp(pid, argv[0], &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (err) {
        errno = err;
        return -1;
    }
    return 0;
}

int spawn_failure_status(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return 127;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENOEXEC:
    case ETXTBSY:
    case ELOOP:
    case ENAMETOOLONG:
        return 126;
    default:
        return -1;
    }
}

const char *spawn_failure_reason(const char *program, int err)
{
    struct stat st;
    // exec says only "permission denied" for a folder.
    if (err == EACCES && strchr(program, '/') && stat(program, &st) == 0 && S_ISDIR(st.st_mode))
        return strerror(EISDIR);
    return strerror(err);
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

int run_command(char *const *argv, int capture_fd, int *ended_by)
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
    if (spawn_command(argv, capture_fd, &pid) == 0) {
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
