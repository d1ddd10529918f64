#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "config.h"
#include "ini.h"
#include "report.h"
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
#ifdef HUECAP_POSIX
    GTEST_SKIP() << "this build finds its folder by the name it was started by, which a test "
                    "program does not hand on; Install.* test it on the installed binary";
#endif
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
        env.insert(env.begin(), {"HOME=" + home, "DJDIR=" + dj});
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

TEST_F(Config, ProfileOfADeepFolderIsFound)
{
    // Paths are as long as the system takes, not 512 bytes.
    for (size_t depth : {3, 15}) {
        std::string folder = cwd;
        for (size_t i = 0; i < depth; i++) {
            folder += "/" + std::string(200, 'd');
            mkdir(folder.c_str(), 0755);
        }
        SCOPED_TRACE(folder.size());
        write_file(folder + "/huecap.cfg", green_warnings);
        run_result r = run_program({huecap_exe, "-d", "true"}, {"HOME=" + home, "DJDIR=" + dj}, folder);
        EXPECT_TRUE(used(r) == folder + "/huecap.cfg") << "used '" << used(r).substr(0, 80) << "'";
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
        std::string content;  // "-": a folder in the file's place
        std::string culprit;  // the line after the three fixed ones
    } cases[] = {
        {"empty value", "[colours]\ninfo=\n", "info is empty: give it a colour name"},
        {"no colour", "[colours]\nerror=orange\n", "error = orange: not a colour name"},
        {"name and comment", "[colours]\nwarning=red ; mine\n", "warning = red ; mine: not a colour name"},
        {"name and more", "[colours]\nmake=light-magenta-and-more\n",
         "make = light-magenta-and-more: not a colour name"},
        {"no colour for notes", "[colours]\ninfo = white\nnote = pink\n", "note = pink: not a colour name"},
        // A cloned repository's profile must not reach the terminal's controls.
        {"terminal controls", "[colours]\nnote = \033[31mred\x7f\n", "note = ^[[31mred^?: not a colour name"},
        {"folder in its place", "-", "the file cannot be read"},
        {"too large", std::string("[colours]\n") + std::string(profile_size_limit, ';'),
         "the file is larger than 1 MiB"},
        // Saved by a Windows editor: read, and so its fault is found.
        {"byte-order mark", "\xEF\xBB\xBF[colours]\r\ninfo = pink\r\n", "info = pink: not a colour name"},
        {"no such kind", "[kinds]\nerror = ^x\ncolour = ^y\n",
         "colour = ^y: no such kind of line; the kinds are plain, error, warning, note, info and make"},
        {"kinds compare in case", "[kinds]\nError = ^x\n",
         "Error = ^x: no such kind of line; the kinds are plain, error, warning, note, info and make"},
        {"empty pattern", "[kinds]\nwarning =\n", "warning is empty: give it a pattern"},
        {"pattern that does not compile", "[colours]\ninfo = white\n[kinds]\nnote = ^> Task\nerror = ^(BUILD\n",
         "error = ^(BUILD: not a pattern: missing ): ^(BUILD"},
        // The library's reason quotes the pattern too.
        {"pattern with terminal controls", "[kinds]\nnote = \033]0;x\a(\x9b\xc2\x9b\n",
         "note = ^[]0;x^G(M-^[M-BM-^[: not a pattern: missing ): ^[]0;x^G(M-^[M-BM-^["},
        // A culprit of a megabyte is named by its start.
        {"long pattern", "[kinds]\nerror = " + std::string(300, 'a') + "(\n",
         "error = " + std::string(200, 'a') + "...: not a pattern: missing ): " +
             std::string(189, 'a') + "..."},
        {"key with terminal controls", "[kinds]\ne\033[2Jrror = x\n",
         "e^[[2Jrror = x: no such kind of line; the kinds are plain, error, warning, note, info and make"},
        // What held up every compile for seconds, or filled memory.
        {"a count too large", "[kinds]\nerror = a{1,32767}\n",
         "error = a{1,32767}: not a pattern: invalid repetition size: {1,32767}"},
        {"counts on counts", "[kinds]\nerror = .?{255}{64}x\n",
         "error = .?{255}{64}x: not a pattern: invalid repetition size: {64}"},
        {"a back-reference", "[kinds]\nwarning = (.*)\\1x\n",
         "warning = (.*)\\1x: not a pattern: invalid escape sequence: \\1"},
        {"a program too large", "[kinds]\nerror = .?{255}.?{255}.?{255}.?{254}x\n",
         "error = .?{255}.?{255}.?{255}.?{254}x: not a pattern: too costly to match: 3063 "
         "instructions, of the 1000 that [kinds] may take"},
        // Refused in the order they are tried, plain first.
        {"programs too large together", "[kinds]\nnote = z[ab]{120}\nerror = x[ab]{120}\n"
                                        "plain = y[ab]{120}\nnote = w[ab]{120}\n",
         "note = z[ab]{120}: not a pattern: too costly to match: 366 instructions, 1098 with the "
         "patterns tried before it, of the 1000 that [kinds] may take"},
        {"a word anchor of glibc's", "[kinds]\nerror = \\<error\n",
         "error = \\<error: not a pattern: \\< is no anchor here: write \\b for the edge of a word"},
        {"link format without a scheme", "[links]\nformat = {path}:{line}\n",
         "format = {path}:{line}: it does not start with a scheme, such as file: or vscode:"},
        {"link format with a field of no one's", "[links]\nformat = vscode://file/{file}\n",
         "format = vscode://file/{file}: it holds a { that starts none of {path}, {line}, "
         "{column} and {host}"},
        {"link format with a control byte", "[links]\nformat = x:\033]8;;\n",
         "format = x:^[]8;;: it holds a blank, a control byte or a byte that is not ASCII, "
         "which no URI holds"},
        {"empty link format", "[links]\nformat =\n",
         "format is empty: it takes none, file or a template such as vscode://file/{path}:{line}"},
        {"annotations neither on nor off", "[annotations]\ngithub = maybe\n",
         "github = maybe: neither on nor off"},
        {"another system's switch neither on nor off", "[annotations]\nteamcity = 1\n",
         "teamcity = 1: neither on nor off"},
        // A cloned repository's profile names where a report goes: never
        // outside the folder it is relative to.
        {"a report outside the project", "[annotations]\ngitlab = /home/u/.bashrc\n",
         "gitlab = /home/u/.bashrc: not a relative path"},
        {"a report up and out", "[report]\nsarif = reports/../../x.sarif\n",
         "sarif = reports/../../x.sarif: a path out of its folder"},
        {"a report named by nothing", "[report]\nsarif =\n", "sarif = : no path"},
        {"a report with a control byte", "[report]\nsarif = a\033[2J.sarif\n",
         "sarif = a^[[2J.sarif: a path with a control character"},
        {"too many patterns", "[kinds]\n" + [] { std::string s; for (int i = 0; i < 65; i++) s += "error = x" + std::to_string(i) + "\n"; return s; }(),
         "more than 64 patterns in [kinds]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = cwd + "/huecap.cfg";
        rmdir(path.c_str());
        unlink(path.c_str());
        if (c.content != "-")
            write_file(path, c.content);
        else
            mkdir(path.c_str(), 0755);
        // Coloured, the patterns are compiled; piped, only checked: the
        // profile is refused alike.
        for (const char *colour : {"CLICOLOR_FORCE=1", "CLICOLOR_FORCE=0"}) {
            SCOPED_TRACE(colour);
            run_result r = huecap({"touch", dir / "ran"}, {colour});
            EXPECT_EQ(r.status, 255);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "huecap: Invalid argument\nConfiguration file: " + path +
                                 "\nError: Unable to parse configuration file!\n" + c.culprit + "\n");
            EXPECT_FALSE(file_exists(dir / "ran"));
        }
    }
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
                                   {"HOME=" + home, "DJDIR=" + dj}, cwd);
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
                               {"HOME=" + home, "DJDIR=" + dj, "TERM=xterm"}, cwd)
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

TEST_F(Config, ProfileTooLargeIsRefusedAtOnce)
{
    // A /proc file tells no size and would give hundreds of GiB; a sparse
    // file would give its gigabytes of zeros.
    std::string path = cwd + "/huecap.cfg";
    const struct {
        const char *name;
        std::function<void()> make;
    } cases[] = {
        {"symlink to /proc/self/pagemap", [&] { symlink("/proc/self/pagemap", path.c_str()); }},
        {"sparse 2 GiB", [&] {
             write_file(path, "[colours]\n");
             truncate(path.c_str(), (off_t)2 << 30);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        unlink(path.c_str());
        c.make();
        run_result r = huecap({"touch", dir / "ran"});
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, "huecap: Invalid argument\nConfiguration file: " + path +
                             "\nError: Unable to parse configuration file!\n"
                             "the file is larger than 1 MiB\n");
        EXPECT_FALSE(file_exists(dir / "ran"));
    }
    unlink(path.c_str());
}

TEST(ShownText, ControlBytesAsCatShowsThem)
{
    const struct {
        const char *text;
        const char *shown;
    } cases[] = {
        {"/home/me/huecap.cfg", "/home/me/huecap.cfg"},
        {"\033]0;title\a\033[31m", "^[]0;title^G^[[31m"},
        {"\t\n\r\x01\x1f\x7f", "^I^J^M^A^_^?"},
        {"\x9b\x80\x9f", "M-^[M-^@M-^_"},           // C1 bytes
        {"\xc2\x9b\xc2\x80\xc2\x9f", "M-BM-^[M-BM-^@M-BM-^_"},  // C1 in UTF-8
        {"j\xc3\xbcrgen \xe2\x82\xac \xc2\xa0 \xf0\x9f\x99\x82", "j\xc3\xbcrgen \xe2\x82\xac \xc2\xa0 \xf0\x9f\x99\x82"},
        {"\xe9t\xe9", "M-itM-i"},                  // Latin-1, no UTF-8
        {"\xff\xa0", "M-^?M- "},
        {"\xe2\x82", "M-bM-^B"},                    // cut short
        {"\xc0\x9b", "M-@M-^["},                    // ESC written too long
        {"\xed\xa0\x80", "M-mM- M-^@"},             // a surrogate
        {"\xf4\x90\x80\x80", "M-tM-^PM-^@M-^@"},    // past U+10FFFF
        {"", ""},
    };
    for (const auto &c : cases) {
        char *shown = shown_text(c.text);
        EXPECT_STREQ(shown, c.shown) << c.text;
        free(shown);
    }
}

TEST_F(Config, FolderNamesReachTheTerminalShownAsCatShowsThem)
{
    // A folder of a cloned repository, named to retitle the terminal and
    // turn its text red.
    std::string folder = cwd + "/w\033]0;x\a\033[31m\xc2\x9b" "1m\xc3\xbc";
    std::string shown = cwd + "/w^[]0;x^G^[[31mM-BM-^[1m\xc3\xbc/huecap.cfg";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    write_file(folder + "/huecap.cfg", "[colours]\ninfo = pink\n");
    run_result r = run_program({huecap_exe, "true"}, kept_in(dir), folder);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "huecap: Invalid argument\nConfiguration file: " + shown +
                         "\nError: Unable to parse configuration file!\ninfo = pink: not a colour name\n");
    write_file(folder + "/huecap.cfg", "[colours]\n");
    r = run_program({huecap_exe, "-d", "true"}, kept_in(dir), folder);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Using configuration file '" + shown + "'\n"), 0u) << r.out;
}

TEST_F(Config, OwnKindsOfLineComeBeforeTheBuiltInOnes)
{
    const std::string end = "\r\n";
    write_file(home + "/huecap.cfg",
               // The order in the file is not the order they are tried in.
               "[colours]\nmake = brown\n"
               "[kinds]\n"
               "warning = ^DEPRECATION: \n"
               "note    = ^> Task \n"
               "error   = ^BUILD FAILED\n"
               "plain   = ^foo\\.c:12: warning: ignore me\n"
               "info    = ^make\\[\n"
               "[other]\n"
               "error = ^BUILD\n"
               "[kinds]\n"
               // A second pattern of a key adds lines to its kind.
               "error   = Task .*failed$\n"
               "plain   = ^> Task :quiet\n");
    write_file(cwd + "/log",
               "BUILD FAILED in 3s\n"
               "BUILD SUCCESSFUL\n"
               "DEPRECATION: soon\n"
               "> Task :compile\n"
               "> Task :test failed\n"             // note and error: error
               "DEPRECATION: Task x failed\n"      // warning and error: error
               "> Task :quiet failed\n"            // plain, note and error: plain
               "foo.c:12: warning: ignore me\n"    // plain before the built-in warning
               "foo.c:13: warning: w\n"
               "make[1]: Entering directory x\n"   // info before the built-in make
               "make: Nothing to be done\n");
    run_result r = run_in_terminal({huecap_exe, "cat", "log"},
                                   {"HOME=" + home, "DJDIR=" + dj, "TERM=xterm"},
                                   cwd);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\033[91mBUILD FAILED in 3s\033[0m" + end +
                     "BUILD SUCCESSFUL" + end +
                     "\033[93mDEPRECATION: soon\033[0m" + end +
                     "\033[36m> Task :compile\033[0m" + end +
                     "\033[91m> Task :test failed\033[0m" + end +
                     "\033[91mDEPRECATION: Task x failed\033[0m" + end +
                     "> Task :quiet failed" + end +
                     "foo.c:12: warning: ignore me" + end +
                     "\033[93mfoo.c:13: warning: w\033[0m" + end +
                     "\033[36mmake[1]: Entering directory x\033[0m" + end +
                     "make: Nothing to be done" + end);
}

}  // namespace
