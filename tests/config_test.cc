#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "config.h"
#include "support.h"

namespace {

TEST(ColourNames, TableOfNames)
{
    const struct {
        const char *name;
        int colour;
    } cases[] = {
        {"black", 0}, {"BLUE", 1}, {"Green", 2}, {"cyan", 3}, {"red", 4}, {"magenta", 5},
        {"brown", 6}, {"Light-Grey", 7}, {"LIGHTGREY", 7}, {"lightgray", 7}, {"light-gray", 7},
        {"darkgray", 8}, {"Dark-Grey", 8}, {"lightblue", 9}, {"light-blue", 9},
        {"LightGreen", 10}, {"light-cyan", 11}, {"lightred", 12}, {"LIGHT-RED", 12},
        {"lightmagenta", 13}, {"light-magenta", 13}, {"yellow", 14}, {"white", 15},
        {"GRAY", -1}, {"GREY", -1}, {"LIGHTBROWN", -1}, {"PINK", -1}, {"12", -1}, {"", -1},
        {"red ; comment", -1}, {"light red", -1}, {"orange", -1}, {"light-magenta-a", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(colour_str2int(c.name), c.colour) << c.name;
}

// Sets or unsets an environment variable for one scope.
struct scoped_env {
    std::string name;
    std::string old;
    bool had;
    scoped_env(const std::string &n, const char *value) : name(n)
    {
        const char *o = getenv(n.c_str());
        had = o != nullptr;
        if (had)
            old = o;
        if (value)
            setenv(n.c_str(), value, 1);
        else
            unsetenv(n.c_str());
    }
    ~scoped_env()
    {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

TEST(ConfigCandidates, PathsForEachPlace)
{
    char cwd[512];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    std::string long_value(600, 'x');
    const struct {
        const char *home;
        const char *djdir;
        config_place place;
        std::string expected;  // "": no candidate
    } cases[] = {
        {"/h", "/dj", CONFIG_CURRENT_FOLDER, std::string(cwd) + "/huecap.cfg"},
        {"/h", "/dj", CONFIG_HOME, "/h/huecap.cfg"},
        {"", "/dj", CONFIG_HOME, "/huecap.cfg"},
        {nullptr, "/dj", CONFIG_HOME, ""},
        {long_value.c_str(), "/dj", CONFIG_HOME, ""},
        {"/h", "/dj", CONFIG_TOOLCHAIN, "/dj/share/huecap/huecap.cfg"},
        {"/h", "", CONFIG_TOOLCHAIN, "/share/huecap/huecap.cfg"},
        {"/h", long_value.c_str(), CONFIG_TOOLCHAIN, ""},
    };
    for (const auto &c : cases) {
        scoped_env home("HOME", c.home), djdir("DJDIR", c.djdir);
        char filename[512];
        int r = config_candidate(c.place, filename, sizeof filename);
        SCOPED_TRACE(c.expected);
        if (c.expected.empty()) {
            EXPECT_EQ(r, -1);
        } else {
            ASSERT_EQ(r, 0);
            EXPECT_EQ(filename, c.expected);
        }
    }
}

TEST(ConfigCandidates, WithoutDjdirTheExecutablesPrefix)
{
    scoped_env djdir("DJDIR", nullptr);
    char filename[512];
    ASSERT_EQ(config_candidate(CONFIG_TOOLCHAIN, filename, sizeof filename), 0);
    // This test program lives in <build>/tests.
    char exe[512];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    std::string folder(exe, strrchr(exe, '/'));
    std::string prefix(folder, 0, folder.rfind('/'));
    EXPECT_EQ(filename, prefix + "/share/huecap/huecap.cfg");
}

const char *const green_warnings = "[colours]\nwarning = green\n";

// Whole runs with a profile in the current folder, the home folder or the
// toolchain root; each folder is under one temporary folder.
struct Config : testing::Test {
    temp_dir dir;
    std::string cwd = dir / "work", home = dir / "home", dj = dir / "dj";
    std::string shared = dj + "/share/huecap";
    Config()
    {
        for (const std::string &d : {cwd, home, dj, dj + "/share", shared})
            mkdir(d.c_str(), 0755);
    }
    run_result huecap(std::vector<std::string> args, env_changes env = {})
    {
        args.insert(args.begin(), huecap_exe);
        env.insert(env.begin(), {"TMPDIR=" + dir.path, "HOME=" + home, "DJDIR=" + dj});
        return run_program(args, env, cwd);
    }
    std::string used(const run_result &r)
    {
        std::string head = "Using configuration file '";
        if (r.out.find(head) != 0)
            return "(no debug line)";
        return r.out.substr(head.size(), r.out.find("'\n") - head.size());
    }
};

TEST_F(Config, SearchOrder)
{
    EXPECT_EQ(used(huecap({"-d", "true"})), "");
    write_file(shared + "/huecap.cfg", green_warnings);
    EXPECT_EQ(used(huecap({"-d", "true"})), shared + "/huecap.cfg");
    write_file(home + "/huecap.cfg", green_warnings);
    EXPECT_EQ(used(huecap({"-d", "true"})), home + "/huecap.cfg");
    write_file(cwd + "/huecap.cfg", green_warnings);
    EXPECT_EQ(used(huecap({"-d", "true"})), cwd + "/huecap.cfg");
    // An unreadable candidate is passed over, unless root reads it anyway.
    if (geteuid() != 0) {
        chmod((cwd + "/huecap.cfg").c_str(), 0);
        EXPECT_EQ(used(huecap({"-d", "true"})), home + "/huecap.cfg");
    }
}

TEST_F(Config, NoConfigurationOptionsSkipTheSearch)
{
    write_file(cwd + "/huecap.cfg", "[colours]\ninfo=orange\n");
    for (const char *option : {"-nc", "--no-config", "--no-configuration"}) {
        run_result r = huecap({"-d", option, "echo", "ran"});
        EXPECT_EQ(r.status, 0) << option;
        EXPECT_EQ(r.out.find("Using configuration file ''\n"), 0u) << r.out;
        EXPECT_NE(r.out.find("ran\n"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(Config, SectionWithoutKeysOrNoSectionLoadsTheDefaults)
{
    for (const char *content : {"[colours]\n", "[other]\ninfo=orange\n", ""}) {
        write_file(cwd + "/huecap.cfg", content);
        run_result r = huecap({"-d", "true"});
        EXPECT_EQ(r.status, 0) << content;
        EXPECT_EQ(used(r), cwd + "/huecap.cfg");
    }
}

TEST_F(Config, UnusableProfileEndsTheRunBeforeTheCompiler)
{
    const struct {
        const char *name;
        const char *content;  // null: a folder in the file's place
        const char *culprit;  // the line after the three fixed ones
    } cases[] = {
        {"empty value", "[colours]\ninfo=\n", "info is empty: give it a colour name"},
        {"no colour", "[colours]\nerror=orange\n", "error = orange: not a colour name"},
        {"name and comment", "[colours]\nwarning=red ; mine\n", "warning = red ; mine: not a colour name"},
        {"name and more", "[colours]\nmake=light-magenta-and-more\n",
         "make = light-magenta-and-more: not a colour name"},
        {"no colour for notes", "[colours]\ninfo = white\nnote = pink\n", "note = pink: not a colour name"},
        // A cloned repository's profile must not reach the terminal's controls.
        {"terminal controls", "[colours]\nnote = \033[31mred\x7f\n", "note = ^[[31mred^?: not a colour name"},
        {"folder in its place", nullptr, "the file cannot be read"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = cwd + "/huecap.cfg";
        rmdir(path.c_str());
        unlink(path.c_str());
        if (c.content)
            write_file(path, c.content);
        else
            mkdir(path.c_str(), 0755);
        run_result r = huecap({"touch", dir / "ran"});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "huecap: Invalid argument\nConfiguration file: " + path +
                             "\nError: Unable to parse configuration file!\n" + c.culprit + "\n");
        EXPECT_FALSE(file_exists(dir / "ran"));
    }
    std::vector<std::string> expected = {"dj", "home", "work"};
    EXPECT_EQ(dir.entries(), expected);  // no capture file either
}

TEST_F(Config, ProfileThatIsNoRegularFileEndsTheRunAtOnce)
{
    // A cloned repository can ship any of these as huecap.cfg: none may
    // hang the run or read the compiler's input.
    std::string path = cwd + "/huecap.cfg";
    mkfifo((dir / "input").c_str(), 0600);
    const struct {
        const char *name;
        std::function<void()> make;
    } cases[] = {
        {"fifo", [&] { mkfifo(path.c_str(), 0644); }},
        {"symlink to /dev/zero", [&] { symlink("/dev/zero", path.c_str()); }},
        {"symlink to /dev/stdin", [&] { symlink("/dev/stdin", path.c_str()); }},
        {"folder", [&] { mkdir(path.c_str(), 0755); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rmdir(path.c_str());
        unlink(path.c_str());
        c.make();
        // Standard input a pipe that never ends, as under make: a FIFO
        // open for both reading and writing has a writer for ever.
        run_result r = run_program({"sh", "-c", "exec \"$0\" touch ran 0<>\"$1\"", huecap_exe,
                                    dir / "input"},
                                   {"TMPDIR=" + dir.path, "HOME=" + home, "DJDIR=" + dj}, cwd);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err.find("huecap: Invalid argument\nConfiguration file: " + path +
                             "\nError: Unable to parse configuration file!\n"),
                  0u) << r.err;
        EXPECT_FALSE(file_exists(cwd + "/ran"));
    }
    rmdir(path.c_str());
    // A symlink to a regular file is read as that file.
    write_file(dir / "real.cfg", green_warnings);
    symlink((dir / "real.cfg").c_str(), path.c_str());
    run_result r = huecap({"-d", "true"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(used(r), path);
}

TEST_F(Config, LoadedColoursShowOnTheTerminal)
{
    // The terminal turns the "\n" that ends each replayed line into "\r\n".
    const std::string end = "\r\n";
    auto shown = [&]() {
        return run_in_terminal({huecap_exe, "cat", "log"},
                               {"TMPDIR=" + dir.path, "HOME=" + home, "DJDIR=" + dj, "TERM=xterm"}, cwd)
            .out;
    };
    // A profile written before notes had a colour of their own.
    write_file(home + "/huecap.cfg",
               "# mine\n[colours]\ninfo = White\nwarning = light-green\nerror = RED\nmake = brown\n");
    write_file(cwd + "/log", "a.c: In function f:\na.c:1: warning: w\na.c:2: error: e\n"
                             "make[1]: Entering directory x\na.c:3: note: n\n");
    EXPECT_EQ(shown(), "\033[97ma.c: In function f:\033[0m" + end +
                       "\033[92ma.c:1: warning: w\033[0m" + end +
                       "\033[31ma.c:2: error: e\033[0m" + end +
                       "\033[33mmake[1]: Entering directory x\033[0m" + end +
                       "\033[36ma.c:3: note: n\033[0m" + end);
    write_file(home + "/huecap.cfg", "[colours]\nnote = green\n");
    EXPECT_EQ(shown(), "\033[36ma.c: In function f:\033[0m" + end +
                       "\033[93ma.c:1: warning: w\033[0m" + end +
                       "\033[91ma.c:2: error: e\033[0m" + end +
                       "\033[94mmake[1]: Entering directory x\033[0m" + end +
                       "\033[32ma.c:3: note: n\033[0m" + end);
}

}  // namespace
