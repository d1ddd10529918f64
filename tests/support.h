// Running the built programs as a user would, with their output captured.
#pragma once

#include <string>
#include <vector>

struct run_result {
    int status = -1;      // exit status, or 128 + N for a death by signal N
    int signal = 0;       // N when a signal ended it
    std::string out;      // standard output (in a terminal: all it showed)
    std::string err;      // standard error (not kept apart in a terminal)
    bool timed_out = false;  // killed at the deadline
};

// Environment changes: "NAME=value" sets, "NAME" unsets. Every program
// starts with HUECAP_LINKS=none, HOME and DJDIR at an empty folder (no
// profile of the developer's is read), and without the variables that
// tell where the tests run (MAKE_TERMOUT, GITHUB_ACTIONS, HUECAP_LEVEL, the
// other CI systems' and huecap's reports).
using env_changes = std::vector<std::string>;

// Every program runs in a process group of its own; at the end, or after a
// deadline of a minute, the whole group is killed.
run_result run_program(const std::vector<std::string> &argv, const env_changes &env = {},
                       const std::string &cwd = "");

// The same in two steps, for runs that overlap or that a test signals.
struct started_program {
    int pid = -1;
    int out = -1, err = -1;
};
started_program start_program(const std::vector<std::string> &argv, const env_changes &env = {},
                              const std::string &cwd = "");
run_result finish_program(started_program &p);

// Starts argv with its standard output on out_fd (a pipe of the test's),
// in a group of its own like the rest; the caller waits for it and kills
// the group.
int start_writing_into(const std::vector<std::string> &argv, int out_fd, const std::string &cwd = "");

// Waits up to ten seconds for a file to appear.
bool wait_for_file(const std::string &path);

// A new pseudo-terminal, by POSIX's calls; master is closed on exec.
bool open_terminal(int *master, int *slave);

// Runs argv on a new pseudo-terminal, standard input, output and error alike.
// When ready_file is given, keys are typed once that file exists.
run_result run_in_terminal(const std::vector<std::string> &argv, const env_changes &env = {},
                           const std::string &cwd = "", const std::string &ready_file = "",
                           const std::string &keys = "");

// A program on a new pseudo-terminal, driven step by step; a minute's
// deadline holds for the whole session.
struct terminal_session {
    int pid = -1;
    int master = -1;
    std::string out;          // all the terminal showed so far
    bool timed_out = false;
    long deadline;
    terminal_session(const std::vector<std::string> &argv, const env_changes &env = {},
                     const std::string &cwd = "");
    ~terminal_session();
    // Reads for up to timeout_ms; false once the terminal is gone or the
    // deadline has passed.
    bool read_some(int timeout_ms);
    // Reads until out holds text at or after from; false if it never came.
    bool wait_for(const std::string &text, size_t from = 0);
    void type(const std::string &keys);
    // Reads to the end and waits for the program.
    run_result finish();
};

// A fresh folder, removed with all it holds at the end of the test.
struct temp_dir {
    std::string path;
    temp_dir();
    ~temp_dir();
    std::string operator/(const std::string &name) const { return path + "/" + name; }
};

// An environment whose HOME and DJDIR lie in dir, so that a run reads no
// profile of the user's; the changes in more come after.
env_changes kept_in(const temp_dir &dir, const env_changes &more = {});

// Whether a program of that name is on PATH.
bool have(const std::string &program);

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &content, int mode = 0644);
bool file_exists(const std::string &path);

extern const char *const huecap_exe;
