#include "ci_system.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform.h"
#include "runner.h"

long ci_read_at(int fd, char *bytes, size_t n, long long at)
{
    for (;;) {
        ssize_t k = pread(fd, bytes, n, (off_t)at);
        if (k >= 0 || errno != EINTR)
            return (long)k;
    }
}

int ci_temporary_file(void)
{
    const char *dir = getenv("TMPDIR");
    if (!dir || !*dir)
        dir = "/tmp";
    size_t n = strlen(dir);
    char *name = (char *)malloc(n + 32);
    if (!name) {
        errno = ENOMEM;
        return -1;
    }
    memcpy(name, dir, n);
    strcpy(name + n, "/huecap-report-XXXXXX");
    int fd = mkstemp(name);
    int err = errno;
    if (fd >= 0) {
        unlink(name);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    free(name);
    errno = err;
    return fd;
}

int ci_open_report(const char *path, int append, size_t within)
{
    int flags = (append ? O_RDWR | O_APPEND : O_RDWR) | O_CREAT | O_CLOEXEC | O_NOCTTY;
    if (!within)
        return open(path, flags, 0644);
    // Folder by folder from the user's, each opened where the last is, so
    // that no link put in between the looking and the opening is followed.
    std::string base(path, within), rest(path + within);
    int dir = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    size_t at = 0;
    while (dir >= 0) {
        size_t slash = rest.find('/', at);
        std::string name = rest.substr(at, slash == std::string::npos ? slash : slash - at);
        int fd;
        if (slash == std::string::npos)
            fd = openat(dir, name.c_str(), flags | O_NOFOLLOW, 0644);
        else if (name.empty())
            fd = dup(dir);
        else
            fd = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int err = errno;
        struct stat st;
        // A link to a folder fails as no folder.
        if (fd < 0 && err == ENOTDIR && fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode))
            err = ELOOP;
        close(dir);
        errno = err;
        if (fd < 0 || slash == std::string::npos)
            return fd;
        dir = fd;
        at = slash + 1;
    }
    return -1;
}

int ci_truncate(int fd, long long at)
{
    if (ftruncate(fd, (off_t)at) != 0 || lseek(fd, (off_t)at, SEEK_SET) < 0)
        return -1;
    return 0;
}

int ci_lock_report(int fd)
{
    // The turns' own lock, taken on the report itself.
    for (;;) {
        if (take_turn(fd, 1) == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

void ci_unlock_report(int fd)
{
    give_turn(fd);
}

int ci_run_with_input(char *const *argv, int input_fd, int output_fd, int timeout_ms)
{
    if (lseek(input_fd, 0, SEEK_SET) < 0)
        return -1;
    // The command's standard input is this run's: the input stands there
    // while it starts.
    int saved = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    if (dup2(input_fd, STDIN_FILENO) < 0) {
        if (saved >= 0)
            close(saved);
        return -1;
    }
    pid_t pid;
    int spawned = spawn_command_apart(argv, output_fd, &pid);
    int err = errno;
    if (saved >= 0) {
        dup2(saved, STDIN_FILENO);
        close(saved);
    } else {
        close(STDIN_FILENO);
    }
    if (spawned != 0) {
        errno = err;
        return -1;
    }
    int status, ended_by;
    for (int waited_ms = 0;; waited_ms += 10) {
        if (command_ended(pid, &status, &ended_by))
            return status;
        if (waited_ms >= timeout_ms) {
            // What it started goes with it: a child left would hold the
            // output open.
            kill(-pid, SIGKILL);
            while (!command_ended(pid, &status, &ended_by)) {
                struct timespec pause = {0, 1000 * 1000};
                nanosleep(&pause, 0);
            }
            errno = ETIMEDOUT;
            return -1;
        }
        struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, 0);
    }
}

void ci_command_line_key(char *out, size_t size)
{
    // A shell gives each command line a process group of its own.
    snprintf(out, size, "group-%ld-%ld", (long)getpgrp(), (long)getsid(0));
}
