// The benchmark's measuring tool.
//
//   measure [--pty] RUNS COMMAND [ARGS...]
//       runs COMMAND RUNS times with its output read, as fast as it comes,
//       from a pipe or a pseudo-terminal; prints: <best seconds> <peak KiB>
//   measure --stamps LINES
//       waits a little over huecap's hold, then writes LINES lines, each
//       holding the moment it was written, 10 ms apart
//   measure --latency COMMAND [ARGS...]
//       runs COMMAND on a pseudo-terminal and reads the stamped lines it
//       shows; prints: <median ms> <worst ms> <lines> of the delay from a
//       line's writing to its arrival
//   measure --capture-peak COMMAND [ARGS...]
//       runs COMMAND (huecap) with its output read from a pipe, and watches
//       the capture it holds open; prints: <peak allocated KiB> of it

#include <algorithm>
#include <dirent.h>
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

static int timed_runs(int runs, int use_pty, char **command)
{
    double best = 1e30;
    long peak = 0;
    for (int run = 0; run < runs; run++) {
        double begun = now();
        int out;
        pid_t pid = start(command, use_pty, &out);
        static char buf[1 << 16];
        while (read(out, buf, sizeof buf) > 0)
            ;
        close(out);
        int status;
        rusage usage;
        wait4(pid, &status, 0, &usage);
        double elapsed = now() - begun;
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
    usleep(1300 * 1000);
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
            if (sscanf(seen.c_str(), "stamp %lld", &written) == 1)
                delays.push_back((arrived - written) / 1e6);
            seen.erase(0, nl + 1);
        }
    }
    waitpid(pid, 0, 0);
    if (delays.empty()) {
        fprintf(stderr, "measure: no stamped lines arrived\n");
        return 2;
    }
    std::sort(delays.begin(), delays.end());
    printf("%.3f %.3f %zu\n", delays[delays.size() / 2], delays.back(), delays.size());
    return 0;
}

// The allocated size of the capture that pid holds open, in bytes, or -1.
static long long capture_allocated(pid_t pid)
{
    char fds[64];
    snprintf(fds, sizeof fds, "/proc/%d/fd", (int)pid);
    DIR *d = opendir(fds);
    if (!d)
        return -1;
    long long size = -1;
    while (dirent *e = readdir(d)) {
        char link[512], target[4096];
        snprintf(link, sizeof link, "%s/%s", fds, e->d_name);
        ssize_t n = readlink(link, target, sizeof target - 1);
        if (n <= 0)
            continue;
        target[n] = '\0';
        const char *base = strrchr(target, '/');
        struct stat st;
        if (base && strncmp(base, "/huecap-", 8) == 0 && stat(link, &st) == 0)
            size = (long long)st.st_blocks * 512;
    }
    closedir(d);
    return size;
}

static int capture_peak(char **command)
{
    int out;
    pid_t pid = start(command, 0, &out);
    fcntl(out, F_SETFL, O_NONBLOCK);
    long long peak = 0;
    static char buf[1 << 16];
    for (;;) {
        pollfd p = {out, POLLIN, 0};
        poll(&p, 1, 1);
        ssize_t n;
        while ((n = read(out, buf, sizeof buf)) > 0)
            ;
        if (n == 0)
            break;
        peak = std::max(peak, capture_allocated(pid));
    }
    waitpid(pid, 0, 0);
    printf("%lld\n", peak / 1024);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc >= 3 && strcmp(argv[1], "--stamps") == 0)
        return stamps(atoi(argv[2]));
    if (argc >= 3 && strcmp(argv[1], "--latency") == 0)
        return latency(argv + 2);
    if (argc >= 3 && strcmp(argv[1], "--capture-peak") == 0)
        return capture_peak(argv + 2);
    int arg = 1;
    int use_pty = 0;
    if (arg < argc && strcmp(argv[arg], "--pty") == 0) {
        use_pty = 1;
        arg++;
    }
    if (argc - arg < 2) {
        fprintf(stderr, "usage: measure [--pty] RUNS COMMAND [ARGS...]\n"
                        "       measure --stamps LINES\n"
                        "       measure --latency COMMAND [ARGS...]\n"
                        "       measure --capture-peak COMMAND [ARGS...]\n");
        return 2;
    }
    return timed_runs(atoi(argv[arg]), use_pty, argv + arg + 1);
}
