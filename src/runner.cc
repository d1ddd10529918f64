#include "runner.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform.h"
#include "selfpath.h"
#include "signals.h"

extern char **environ;

// How much of a file's first line is looked at to tell a program from a
// script, as bash and dash look.
static const size_t script_sample_size = 128;

// Why a file the system would not run is not run by /bin/sh either: 0 for
// a script, which it runs; ENOEXEC for a program all the same (for another
// machine, or an object file with its run bit), which a shell refuses:
// a shell told to read a file skips that check and would run whatever
// lines it finds among the bytes; or the reason it cannot be read (a file
// that may be run but not read), as a shell reports it. A program starts
// with the ELF magic or holds a NUL in its first line, which no text does.
static int not_a_script(const char *file)
{
    int fd = open(file, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno;
    char sample[script_sample_size];
    ssize_t n;
    do
        n = read(fd, sample, sizeof sample);
    while (n < 0 && errno == EINTR);
    int err = errno;
    close(fd);
    if (n < 0)
        return err;
    if (n >= 4 && memcmp(sample, "\177ELF", 4) == 0)
        return ENOEXEC;
    const char *newline = (const char *)memchr(sample, '\n', (size_t)n);
    size_t first_line = newline ? (size_t)(newline - sample) : (size_t)n;
    return memchr(sample, '\0', first_line) ? ENOEXEC : 0;
}

// The words for /bin/sh to run file with argv's arguments, to free; or null.
static char **shell_words(char *file, char *const *argv)
{
    size_t count = 0;
    while (argv[count])
        count++;
    char **words = (char **)malloc(sizeof(char *) * (count + 2));
    if (!words)
        return 0;
    words[0] = (char *)"/bin/sh";
    words[1] = file;
    for (size_t i = 1; i <= count; i++)
        words[i + 1] = argv[i];
    return words;
}

// What a shell does with an executable that has no "#!" line: /bin/sh
// runs it.
static int spawn_with_shell(pid_t *pid, char *file, char *const *argv,
                            const posix_spawn_file_actions_t *actions, const posix_spawnattr_t *attr)
{
    char **words = shell_words(file, argv);
    if (!words)
        return ENOMEM;
    int err = posix_spawn(pid, "/bin/sh", actions, attr, words, environ);
    free(words);
    return err;
}

// posix_spawn puts signals back to their default but cannot ignore one: a
// compiler that is to start with SIGCHLD ignored, as the caller had it, is
// forked, and ignores it itself before the exec. How the exec failed comes
// back through a pipe that the exec closes.
static int fork_ignoring_sigchld(pid_t *pid, char *file, char *const *argv, int output_fd,
                                 const sigset_t *defaults, const sigset_t *mask, int apart)
{
    int report[2];
    if (open_pipe(report) != 0)
        return errno;
    pid_t child = fork();
    if (child < 0) {
        int err = errno;
        close(report[0]);
        close(report[1]);
        return err;
    }
    if (child == 0) {
        for (int sig = 1; sig < NSIG; sig++)
            if (sigismember(defaults, sig) == 1)
                signal(sig, SIG_DFL);
        signal(SIGCHLD, SIG_IGN);
        sigprocmask(SIG_SETMASK, mask, 0);
        int err = 0;
        if (apart && setpgid(0, 0) != 0)
            err = errno;
        if (!err && (dup2(output_fd, STDOUT_FILENO) < 0 || dup2(output_fd, STDERR_FILENO) < 0))
            err = errno;
        if (!err) {
            execve(file, argv, environ);
            err = errno;
        }
        if (err == ENOEXEC && (err = not_a_script(file)) == 0) {
            char **words = shell_words(file, argv);
            if (words)
                execve("/bin/sh", words, environ);
            err = errno;
        }
        ssize_t unused = write(report[1], &err, sizeof err);
        (void)unused;
        _exit(127);
    }
    close(report[1]);
    int err = 0;
    ssize_t n;
    do
        n = read(report[0], &err, sizeof err);
    while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == (ssize_t)sizeof err) {
        waitpid(child, 0, 0);
        return err;
    }
    *pid = child;
    return 0;
}

static int spawn(char *const *argv, int output_fd, int apart, pid_t *pid)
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
    if (child_ignores_sigchld()) {
        err = fork_ignoring_sigchld(pid, file, argv, output_fd, &defaults, &mask, apart);
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
        free(file);
        errno = err;
        return err ? -1 : 0;
    }
    if (!err)
        err = posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
    if (!err)
        err = posix_spawn_file_actions_adddup2(&actions, output_fd, STDERR_FILENO);
    if (!err)
        err = posix_spawnattr_setsigdefault(&attr, &defaults);
    if (!err)
        err = posix_spawnattr_setsigmask(&attr, &mask);
    if (!err && apart)
        err = posix_spawnattr_setpgroup(&attr, 0);
    if (!err)
        err = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                                  (apart ? POSIX_SPAWN_SETPGROUP : 0));
    if (!err)
        err = posix_spawn(pid, file, &actions, &attr, argv, environ);
    if (err == ENOEXEC && (err = not_a_script(file)) == 0)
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

int spawn_command(char *const *argv, int output_fd, pid_t *pid)
{
    return spawn(argv, output_fd, 0, pid);
}

int spawn_command_apart(char *const *argv, int output_fd, pid_t *pid)
{
    return spawn(argv, output_fd, 1, pid);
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

// The interpreter file's "#!" line names, into name (size bytes); 0 when
// it has none. The system reads no more of the line than this either.
static int interpreter_of(const char *file, char *name, size_t size)
{
    int fd = open(file, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return 0;
    char line[256];
    ssize_t n;
    do
        n = read(fd, line, sizeof line - 1);
    while (n < 0 && errno == EINTR);
    close(fd);
    if (n < 2 || line[0] != '#' || line[1] != '!')
        return 0;
    line[n] = '\0';
    char *start = line + 2;
    start += strspn(start, " \t");
    size_t length = strcspn(start, " \t\n");
    if (length == 0 || length >= size)
        return 0;
    memcpy(name, start, length);
    name[length] = '\0';
    return 1;
}

char *spawn_failure_reason(const char *program, int err)
{
    struct stat st;
    // exec says only "permission denied" for a folder.
    if (err == EACCES && strchr(program, '/') && stat(program, &st) == 0 && S_ISDIR(st.st_mode))
        return strdup(strerror(EISDIR));
    // A file that is there and may be run: what is missing or refused is
    // what it needs, as bash says.
    char *file = err == ENOENT || err == EACCES || err == ENOTDIR || err == ELOOP ? find_program(program) : 0;
    int runnable = file && stat(file, &st) == 0 && S_ISREG(st.st_mode) && access(file, X_OK) == 0;
    char interpreter[256];
    int scripted = runnable && interpreter_of(file, interpreter, sizeof interpreter);
    free(file);
    const char *reason = strerror(err);
    if (!runnable || (!scripted && err != ENOENT))
        return strdup(reason);
    if (!scripted)
        return strdup("cannot execute: required file not found");  // an ELF's loader
    const char *middle = ": bad interpreter: ";
    size_t size = strlen(interpreter) + strlen(middle) + strlen(reason) + 1;
    char *text = (char *)malloc(size);
    if (text)
        snprintf(text, size, "%s%s%s", interpreter, middle, reason);
    return text;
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
