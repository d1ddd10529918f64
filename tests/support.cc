#include "support.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

extern char **environ;

const char *const huecap_exe = HUECAP_EXE;

static const int deadline_seconds = 60;

// Only async-signal-safe work may happen between fork and exec, so the
// argument and environment vectors are built beforehand.
struct exec_args {
    std::vector<std::string> env_strings;
    std::vector<char *> argv, envp;
};

static void remove_tree(const std::string &path);

// An empty folder for HOME and DJDIR, one for the whole test program: a
// developer's own ~/huecap.cfg must change nothing a test sees.
static const std::string &empty_home(void)
{
    static std::string path;
    if (path.empty()) {
        char name[] = "/tmp/huecap-test-home-XXXXXX";
        if (!mkdtemp(name))
            throw std::runtime_error("mkdtemp failed");
        path = name;
        atexit([] { remove_tree(path); });
    }
    return path;
}

static void prepare(exec_args &a, const std::vector<std::string> &argv, const env_changes &env)
{
    const std::string &home = empty_home();
    // What says where the tests run (a make on a terminal, a CI runner,
    // an outer huecap) must not change what huecap does in them.
    static const char *const where_run[] = {"MAKE_TERMOUT=", "MAKE_TERMERR=", "GITHUB_ACTIONS=",
                                            "GITHUB_WORKSPACE=", "HUECAP_LEVEL=",
                                            "HUECAP_LINKS=", "HOME=", "DJDIR=", "TF_BUILD=",
                                            "GITLAB_CI=", "CI_PROJECT_DIR=", "TEAMCITY_VERSION=",
                                            "BUILDKITE=", "HUECAP_SARIF=", "HUECAP_JSON="};
    for (char **e = environ; *e; e++) {
        bool kept = true;
        for (const char *name : where_run)
            kept = kept && strncmp(*e, name, strlen(name)) != 0;
        if (kept)
            a.env_strings.push_back(*e);
    }
    // The tests of colours expect a coloured line's bytes without links; a
    // test of links unsets this.
    a.env_strings.push_back("HUECAP_LINKS=none");
    a.env_strings.push_back("HOME=" + home);
    a.env_strings.push_back("DJDIR=" + home + "/dj");
    for (const std::string &change : env) {
        std::string name = change.substr(0, change.find('='));
        for (auto it = a.env_strings.begin(); it != a.env_strings.end();) {
            if (it->compare(0, name.size() + 1, name + "=") == 0)
                it = a.env_strings.erase(it);
            else
                ++it;
        }
        if (change.find('=') != std::string::npos)
            a.env_strings.push_back(change);
    }
    for (const std::string &s : argv)
        a.argv.push_back(const_cast<char *>(s.c_str()));
    a.argv.push_back(nullptr);
    for (std::string &s : a.env_strings)
        a.envp.push_back(&s[0]);
    a.envp.push_back(nullptr);
}

[[noreturn]] static void exec_child(const exec_args &a, const std::string &cwd)
{
    // A group of its own, so that a deadline can end whatever it started.
    setpgid(0, 0);
    // As a user's shell starts a program, whatever started the tests (a
    // background job ignores SIGINT and SIGQUIT): the tests that want a
    // signal ignored or blocked say so themselves.
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0)
        _exit(121);
    // POSIX has no execvpe: the program's environment is put in place
    // first, so the program is found on the PATH it will run with.
    environ = const_cast<char **>(a.envp.data());
    execvp(a.argv[0], a.argv.data());
    _exit(122);
}

static void finish(run_result &r, pid_t pid)
{
    int status = 0;
    time_t deadline = time(nullptr) + deadline_seconds;
    for (;;) {
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid || (w < 0 && errno != EINTR))
            break;
        if (!r.timed_out && time(nullptr) > deadline) {
            kill(-pid, SIGKILL);
            r.timed_out = true;
        }
        usleep(2000);
    }
    // Whatever the program left running in its group goes with it.
    kill(-pid, SIGKILL);
    if (WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) {
        r.signal = WTERMSIG(status);
        r.status = 128 + r.signal;
    }
}

started_program start_program(const std::vector<std::string> &argv, const env_changes &env,
                              const std::string &cwd)
{
    exec_args a;
    prepare(a, argv, env);
    // Files, not pipes: nothing can block however much the child writes.
    char out_name[] = "/tmp/huecap-test-out-XXXXXX";
    char err_name[] = "/tmp/huecap-test-err-XXXXXX";
    started_program p;
    p.out = mkstemp(out_name);
    p.err = mkstemp(err_name);
    if (p.out < 0 || p.err < 0)
        throw std::runtime_error("mkstemp failed");
    unlink(out_name);
    unlink(err_name);
    p.pid = fork();
    if (p.pid == 0) {
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(p.out, 1);
        dup2(p.err, 2);
        for (int fd : {null, p.out, p.err})
            if (fd > 2)
                close(fd);
        exec_child(a, cwd);
    }
    return p;
}

int start_writing_into(const std::vector<std::string> &argv, int out_fd, const std::string &cwd)
{
    exec_args a;
    prepare(a, argv, {});
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_fd, 1);
        if (out_fd != 1)
            close(out_fd);
        exec_child(a, cwd);
    }
    return pid;
}

static std::string slurp(int fd)
{
    std::string s;
    char buf[65536];
    lseek(fd, 0, SEEK_SET);
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        s.append(buf, (size_t)n);
    close(fd);
    return s;
}

run_result finish_program(started_program &p)
{
    run_result r;
    finish(r, p.pid);
    r.out = slurp(p.out);
    r.err = slurp(p.err);
    return r;
}

run_result run_program(const std::vector<std::string> &argv, const env_changes &env,
                       const std::string &cwd)
{
    started_program p = start_program(argv, env, cwd);
    return finish_program(p);
}

bool wait_for_file(const std::string &path)
{
    for (int i = 0; i < 1000; i++) {
        if (file_exists(path))
            return true;
        usleep(10000);
    }
    return false;
}

bool open_terminal(int *master, int *slave)
{
    *master = posix_openpt(O_RDWR | O_NOCTTY);
    if (*master < 0)
        return false;
    const char *name = nullptr;
    if (grantpt(*master) == 0 && unlockpt(*master) == 0 && (name = ptsname(*master)) != nullptr &&
        (*slave = open(name, O_RDWR | O_NOCTTY)) >= 0) {
        fcntl(*master, F_SETFD, FD_CLOEXEC);
        return true;
    }
    close(*master);
    *master = -1;
    return false;
}

terminal_session::terminal_session(const std::vector<std::string> &argv, const env_changes &env,
                                   const std::string &cwd)
{
    exec_args a;
    prepare(a, argv, env);
    int slave;
    if (!open_terminal(&master, &slave))
        throw std::runtime_error("no pseudo-terminal to be had");
#ifndef TIOCSCTTY
    // Where the ioctl is missing, opening the terminal in a new session
    // makes it the controlling one; ptsname is not for a forked child.
    std::string slave_name = ptsname(master);
#endif
    pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        setsid();
#ifdef TIOCSCTTY
        ioctl(slave, TIOCSCTTY, 0);
#else
        close(open(slave_name.c_str(), O_RDWR));
#endif
        for (int fd = 0; fd <= 2; fd++)
            dup2(slave, fd);
        if (slave > 2)
            close(slave);
        exec_child(a, cwd);
    }
    // The terminal hangs up once the last of the child's holders is gone.
    close(slave);
    deadline = time(nullptr) + deadline_seconds;
}

terminal_session::~terminal_session()
{
    if (pid > 0) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (master >= 0)
        close(master);
}

bool terminal_session::read_some(int timeout_ms)
{
    if (master < 0)
        return false;
    if (time(nullptr) > deadline) {
        timed_out = true;
        return false;
    }
    pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0)
        return true;
    char buf[65536];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) {
        close(master);  // EIO once the last holder of the terminal has gone
        master = -1;
        return false;
    }
    out.append(buf, (size_t)n);
    return true;
}

bool terminal_session::wait_for(const std::string &text, size_t from)
{
    while (out.find(text, from) == std::string::npos)
        if (!read_some(20))
            return out.find(text, from) != std::string::npos;
    return true;
}

void terminal_session::type(const std::string &keys)
{
    if (master >= 0 && write(master, keys.data(), keys.size()) < 0)
        throw std::runtime_error("typing failed");
}

run_result terminal_session::finish()
{
    while (read_some(20))
        ;
    run_result r;
    r.out = out;
    r.timed_out = timed_out;
    if (timed_out)
        kill(-pid, SIGKILL);
    ::finish(r, pid);
    pid = -1;
    return r;
}

run_result run_in_terminal(const std::vector<std::string> &argv, const env_changes &env,
                           const std::string &cwd, const std::string &ready_file,
                           const std::string &keys)
{
    terminal_session t(argv, env, cwd);
    if (!keys.empty()) {
        while (!file_exists(ready_file) && t.read_some(20))
            ;
        t.type(keys);
    }
    return t.finish();
}

temp_dir::temp_dir()
{
    char name[] = "/tmp/huecap-test-XXXXXX";
    if (!mkdtemp(name))
        throw std::runtime_error("mkdtemp failed");
    path = name;
}

static void remove_tree(const std::string &path)
{
    if (DIR *d = opendir(path.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            std::string full = path + "/" + name;
            struct stat st;
            if (lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                chmod(full.c_str(), 0700);
                remove_tree(full);
            } else {
                unlink(full.c_str());
            }
        }
        closedir(d);
    }
    rmdir(path.c_str());
}

temp_dir::~temp_dir()
{
    remove_tree(path);
}

env_changes kept_in(const temp_dir &dir, const env_changes &more)
{
    env_changes env = {"HOME=" + dir.path, "DJDIR=" + dir / "dj"};
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

bool have(const std::string &program)
{
    return run_program({"sh", "-c", "command -v \"$0\" > /dev/null", program}).status == 0;
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string &path, const std::string &content, int mode)
{
    std::ofstream(path, std::ios::binary) << content;
    chmod(path.c_str(), (mode_t)mode);
}

bool file_exists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}
