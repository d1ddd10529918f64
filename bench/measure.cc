// Runs a command some times and prints its best wall time and its peak
// resident memory. Its standard output is a pipe, or with --pty a
// pseudo-terminal, read as fast as it comes.
//
//   measure [--pty] RUNS COMMAND [ARGS...]
//   prints: <best seconds> <peak kilobytes>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void)
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char **argv)
{
    int arg = 1;
    int use_pty = 0;
    if (arg < argc && strcmp(argv[arg], "--pty") == 0) {
        use_pty = 1;
        arg++;
    }
    if (argc - arg < 2) {
        fprintf(stderr, "usage: measure [--pty] RUNS COMMAND [ARGS...]\n");
        return 2;
    }
    int runs = atoi(argv[arg++]);
    char **command = argv + arg;
    double best = 1e30;
    long peak = 0;
    for (int run = 0; run < runs; run++) {
        double start = now();
        int master = -1;
        pid_t pid;
        if (use_pty) {
            pid = forkpty(&master, 0, 0, 0);
        } else {
            int fds[2];
            if (pipe(fds) != 0) {
                perror("measure: pipe");
                return 2;
            }
            pid = fork();
            if (pid == 0) {
                dup2(fds[1], 1);
                close(fds[0]);
                close(fds[1]);
            }
            close(fds[1]);
            master = fds[0];
        }
        if (pid < 0) {
            perror("measure: fork");
            return 2;
        }
        if (pid == 0) {
            execvp(command[0], command);
            _exit(127);
        }
        static char buf[1 << 16];
        while (read(master, buf, sizeof buf) > 0)
            ;
        close(master);
        int status;
        rusage usage;
        wait4(pid, &status, 0, &usage);
        double elapsed = now() - start;
        if (elapsed < best)
            best = elapsed;
        if (usage.ru_maxrss > peak)
            peak = usage.ru_maxrss;
    }
    printf("%.6f %ld\n", best, peak);
    return 0;
}
