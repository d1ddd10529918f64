#include "runner.h"

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "selfpath.h"
#include "signals.h"

extern char **environ;

// What a shell does with an executable that has no "#!" line: /bin/sh
// runs it.
static int spawn_with_shell(pid_t *pid, char *file, char *const *argv,
                            const posix_spawn_file_actions_t *actions, const posix_spawnattr_t *attr)
{
    size_t count = 0;
    while (argv[count])
        count++;
    char **words = (char **)malloc(sizeof(char *) * (count + 2));
    if (!words)
        return ENOMEM;
    words[0] = (char *)"/bin/sh";
    words[1] = file;
    for (size_t i = 1; i <= count; i++)
        words[i + 1] = argv[i];
    int err = posix_spawn(pid, "/bin/sh", actions, attr, words, environ);
    free(words);
    return err;
}

int spawn_command(char *const *argv, int output_fd, pid_t *pid)
{
    char *file = find_program(argv[0]);
    if (!file)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    int err = posix_spawn_file_actions_init(&actions);
    if (err) {
        free(file);
        errno = err;
        return -1;
    }
    err = posix_spawnattr_init(&attr);
    if (err) {
        posix_spawn_file_actions_destroy(&actions);
        free(file);
        errno = err;
        return -1;
    }

    // An ignored signal stays ignored across exec: without this the
    // compiler would keep huecap's ignored SIGPIPE and write on when the
    // reader has gone.
    sigset_t defaults, mask;
    signals_for_child(&defaults, &mask);
    if (!err)
        err = posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
    if (!err)
        err = posix_spawn_file_actions_adddup2(&actions, output_fd, STDERR_FILENO);
    if (!err)
        err = posix_spawnattr_setsigdefault(&attr, &defaults);
    if (!err)
        err = posix_spawnattr_setsigmask(&attr, &mask);
    if (!err)
        err = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (!err)
        err = posix_spawn(pid, file, &actions, &attr, argv, environ);
    if (err == ENOEXEC)
        err = spawn_with_shell(pid, file, argv, &actions, &attr);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    free(file);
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

static void decode(int raw, int *status, int *ended_by)
{
    *ended_by = 0;
    if (WIFSIGNALED(raw)) {
        *ended_by = WTERMSIG(raw);
        *status = 128 + *ended_by;
    } else {
        *status = WEXITSTATUS(raw);
    }
}

int command_ended(pid_t pid, int *status, int *ended_by)
{
    int raw;
    pid_t r;
    do
        r = waitpid(pid, &raw, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == 0)
        return 0;
    if (r < 0) {
        // Reaped by someone else: nothing more will come of it.
        *status = 255;
        *ended_by = 0;
        return 1;
    }
    decode(raw, status, ended_by);
    return 1;
}
