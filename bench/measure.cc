// The benchmark's measuring tool.
//
//   measure [--pty|--slow|--cpu] RUNS COMMAND [ARGS...]
//       runs COMMAND RUNS times with its output read from a pipe or a
//       pseudo-terminal, as fast as it comes or (--slow) with a pause of a
//       millisecond after each MiB; prints: <best seconds> <peak KiB>, the
//       seconds being those of the clock or (--cpu) the CPU time, user and
//       system, of COMMAND and every process it waited for
//   measure --stamps LINES
//       writes LINES lines, each holding the moment it was written, 10 ms
//       apart
//   measure --latency COMMAND [ARGS...]
//       runs COMMAND on a pseudo-terminal and reads the stamped lines it
//       shows; prints: <first ms> <median ms> <worst ms> <lines> of the
//       delay from a line's writing to its arrival

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <string>
#include <vector>

static double now(void)
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Starts command with its standard output on a pipe or a pseudo-terminal
// whose reading end goes to *out.
static pid_t start(char **command, int use_pty, int *out)
{
    pid_t pid;
    if (use_pty) {
        pid = forkpty(out, 0, 0, 0);
    } else {
        int fds[2];
        if (pipe(fds) != 0) {
            perror("measure: pipe");
            exit(2);
        }
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
        }
        close(fds[1]);
        *out = fds[0];
    }
    if (pid < 0) {
        perror("measure: fork");
        exit(2);
    }
    if (pid == 0) {
        execvp(command[0], command);
        _exit(127);
    }
    return pid;
}

static int timed_runs(int runs, int use_pty, int slow, int cpu, char **command)
{
    double best = 1e30;
    long peak = 0;
    for (int run = 0; run < runs; run++) {
        double begun = now();
        int out;
        pid_t pid = start(command, use_pty, &out);
        static char buf[1 << 16];
        long reads = 0;
        while (read(out, buf, sizeof buf) > 0)
            if (slow && ++reads % 16 == 0)
                usleep(1000);
        close(out);
        int status;
        rusage usage;
        wait4(pid, &status, 0, &usage);
        double elapsed = now() - begun;
        if (cpu)
            elapsed = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                      usage.ru_stime.tv_usec / 1e6;
        if (elapsed < best)
            best = elapsed;
        if (usage.ru_maxrss > peak)
            peak = usage.ru_maxrss;
    }
    printf("%.6f %ld\n", best, peak);
    return 0;
}

static int stamps(int lines)
{
    for (int i = 0; i < lines; i++) {
        timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        char line[64];
        int n = snprintf(line, sizeof line, "stamp %lld\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
        if (write(1, line, (size_t)n) != n)
            return 1;
        usleep(10 * 1000);
    }
    return 0;
}

static int latency(char **command)
{
    int out;
    pid_t pid = start(command, 1, &out);
    std::vector<double> delays;
    double first = -1;
    std::string seen;
    char buf[4096];
    ssize_t n;
    while ((n = read(out, buf, sizeof buf)) > 0) {
        timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        long long arrived = (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
        seen.append(buf, (size_t)n);
        size_t nl;
        while ((nl = seen.find('\n')) != std::string::npos) {
            long long written;
            if (sscanf(seen.c_str(), "stamp %lld", &written) == 1) {
                delays.push_back((arrived - written) / 1e6);
                if (first < 0)
                    first = delays.back();
            }
            seen.erase(0, nl + 1);
        }
    }
    waitpid(pid, 0, 0);
    if (delays.empty()) {
        fprintf(stderr, "measure: no stamped lines arrived\n");
        return 2;
    }
    std::sort(delays.begin(), delays.end());
    printf("%.3f %.3f %.3f %zu\n", first, delays[delays.size() / 2], delays.back(), delays.size());
    return 0;
}

int main(int argc, char **argv)
{
    if (argc >= 3 && strcmp(argv[1], "--stamps") == 0)
        return stamps(atoi(argv[2]));
    if (argc >= 3 && strcmp(argv[1], "--latency") == 0)
        return latency(argv + 2);
    int arg = 1;
    int use_pty = 0, slow = 0, cpu = 0;
    if (arg < argc && strcmp(argv[arg], "--pty") == 0) {
        use_pty = 1;
        arg++;
    } else if (arg < argc && strcmp(argv[arg], "--slow") == 0) {
        slow = 1;
        arg++;
    } else if (arg < argc && strcmp(argv[arg], "--cpu") == 0) {
        cpu = 1;
        arg++;
    }
    if (argc - arg < 2) {
        fprintf(stderr, "usage: measure [--pty|--slow|--cpu] RUNS COMMAND [ARGS...]\n"
                        "       measure --stamps LINES\n"
                        "       measure --latency COMMAND [ARGS...]\n");
        return 2;
    }
    return timed_runs(atoi(argv[arg]), use_pty, slow, cpu, argv + arg + 1);
}
