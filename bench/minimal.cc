// The least a wrapper can do, as the baseline of huecap's start-up: run the
// command onto a pipe, copy what comes to standard output, wait, and end
// with the command's status.
//
//   minimal [--pieces] COMMAND [ARGS...]
//   minimal --copy
//
// With --pieces it writes as huecap writes into a pipe that other runs
// share, whole lines of at most PIPE_BUF bytes at a time: what that rule
// costs by itself. With --copy it runs nothing, and copies its standard
// input to its standard output in reads and writes of 64 KiB: the least a
// program in the middle of a pipeline can cost.
#include <limits.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

// Writes all of p[0..n); 0, or -1 when the output failed.
static int write_all(const char *p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(1, p, n);
        if (w < 0)
            return -1;
        p += w;
        n -= (size_t)w;
    }
    return 0;
}

static int copy(void)
{
    static char buf[65536];
    ssize_t n;
    while ((n = read(0, buf, sizeof buf)) > 0)
        if (write_all(buf, (size_t)n) != 0)
            return 2;
    return n < 0 ? 2 : 0;
}

int main(int argc, char **argv)
{
    if (argc == 2 && strcmp(argv[1], "--copy") == 0)
        return copy();
    int pieces = argc > 1 && strcmp(argv[1], "--pieces") == 0;
    argv += pieces;
    argc -= pieces;
    if (argc < 2)
        return 2;
    int fds[2];
    if (pipe(fds) != 0)
        return 2;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    pid_t pid;
    if (posix_spawnp(&pid, argv[1], &actions, 0, argv + 1, environ) != 0)
        return 127;
    close(fds[1]);
    char buf[65536];
    ssize_t n;
    size_t kept = 0;
    while ((n = read(fds[0], buf + kept, sizeof buf - kept)) > 0) {
        size_t have = kept + (size_t)n, from = 0;
        while (from < have) {
            size_t piece = have - from;
            if (pieces) {
                // A line longer than PIPE_BUF goes alone, as huecap writes
                // it; one longer than the buffer as it stands.
                size_t within = piece > PIPE_BUF ? PIPE_BUF : piece;
                const char *nl = (const char *)memrchr(buf + from, '\n', within);
                if (!nl)
                    nl = (const char *)memchr(buf + from, '\n', piece);
                if (nl)
                    piece = (size_t)(nl - (buf + from)) + 1;
                else if (from > 0 || have < sizeof buf)
                    break;
            }
            if (write(1, buf + from, piece) != (ssize_t)piece)
                return 2;
            from += piece;
        }
        kept = have - from;
        memmove(buf, buf + from, kept);
    }
    if (kept && write(1, buf, kept) != (ssize_t)kept)
        return 2;
    int status;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
