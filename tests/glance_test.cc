// The build at a glance, in whole runs: the recap when messages scrolled
// out of view, workflow commands for GitHub Actions, links on locations,
// inner runs under an outer one, and colour under make -O.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "support.h"

namespace {

size_t count(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

// The recaps' first lines, "huecap: 2 errors, 1 warning".
size_t recaps_in(const std::string &text)
{
    size_t n = 0;
    for (size_t at = text.find("huecap: "); at != std::string::npos; at = text.find("huecap: ", at + 1)) {
        size_t digits = text.find_first_not_of("0123456789", at + 8);
        n += digits > at + 8 && (text.compare(digits, 8, " warning") == 0 || text.compare(digits, 6, " error") == 0);
    }
    return n;
}

std::string host(void)
{
    char name[256] = "";
    gethostname(name, sizeof name);
    return name;
}

struct Glance : testing::Test {
    temp_dir dir;
    std::string sub = dir / "sub";

    // A make that enters a subfolder and compiles there: an error, a
    // warning, and one warning of a shared header that two compiles repeat.
    void write_project(void)
    {
        mkdir(sub.c_str(), 0755);
        write_file(dir / "Makefile", "all:\n\t$(MAKE) -C sub\n");
        write_file(sub + "/Makefile", "all: bad.o warn1.o warn2.o\n%.o: %.c\n\t$(CC) -Wall -c $< -o $@\n");
        write_file(sub + "/shared.h", "static int helper(void) { return 1; }\n");
        write_file(sub + "/warn1.c", "#include \"shared.h\"\nint one;\n");
        write_file(sub + "/warn2.c", "#include \"shared.h\"\nint two;\n");
        write_file(sub + "/bad.c", "int f(void) { return y; }\n");
    }
    bool have_tools(void) { return have("make") && have("gcc"); }
    env_changes env(env_changes more = {})
    {
        more.insert(more.begin(), {"TERM=xterm", "LC_ALL=C"});
        return kept_in(dir, more);
    }
    // huecap on a terminal of that many rows.
    run_result on_terminal(int rows, std::vector<std::string> args, env_changes more = {})
    {
        args.insert(args.begin(), {"sh", "-c", "stty rows " + std::to_string(rows) + " && exec \"$0\" \"$@\"",
                                   huecap_exe});
        return run_in_terminal(args, env(more), dir.path);
    }
    run_result piped(std::vector<std::string> args, env_changes more = {})
    {
        args.insert(args.begin(), huecap_exe);
        return run_program(args, env(more), dir.path);
    }
    // The outer form: one huecap over the build, one in front of each compile.
    std::vector<std::string> outer_build(void)
    {
        return {"make", "-k", "-j2", std::string("CC=") + huecap_exe + " gcc"};
    }
};

const std::string error_line = "bad.c:1:22: error: 'y' undeclared (first use in this function)";
const std::string header_warning = "shared.h:1:12: warning: 'helper' defined but not used [-Wunused-function]";

TEST_F(Glance, RecapOnceForTheWholeBuildWhenMessagesScrolledAway)
{
    if (!have_tools())
        GTEST_SKIP() << "needs make and gcc";
    write_project();
    run_result r = on_terminal(3, outer_build());
    EXPECT_EQ(r.status, 2) << r.out;
    size_t recap = r.out.find("huecap: 1 error, 2 warnings (1 repeat not counted)");
    ASSERT_NE(recap, std::string::npos) << r.out;
    EXPECT_EQ(count(r.out, "huecap: 1 error"), 1u) << r.out;
    EXPECT_GT(recap, r.out.rfind("make: *** [Makefile:2: all] Error 2"));
    // The error again, in its colour, first; the repeated warning once.
    std::string after = r.out.substr(recap);
    EXPECT_EQ(after.find("\033[91m" + error_line + "\033[0m"), after.find("\r\n") + 2) << after;
    EXPECT_EQ(count(after, header_warning), 1u) << after;
    EXPECT_NE(after.find("huecap: failed targets: bad.o, all\r\n"), std::string::npos) << after;
}

TEST_F(Glance, NoRecapWhenNothingScrolledPipedOrInAnInnerRun)
{
    std::string log;
    log += "foo.c:1:1: error: first\n";
    for (int i = 0; i < 10; i++)
        log += "line " + std::to_string(i) + "\n";
    write_file(dir / "log", log);
    const struct {
        const char *name;
        int rows;           // 0: piped
        env_changes env;
        bool recap;
    } cases[] = {
        {"scrolled away", 5, {}, true},
        {"terminal of unknown size: 24 rows", 0 - 1, {}, false},
        {"nothing scrolled", 20, {}, false},
        {"piped, coloured", 0, {"CLICOLOR_FORCE=1"}, false},
        {"inner run", 5, {"HUECAP_LEVEL=1"}, false},
        {"not coloured", 5, {"NO_COLOR=1"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        run_result r = c.rows > 0   ? on_terminal(c.rows, {"cat", "log"}, c.env)
                       : c.rows < 0 ? run_in_terminal({huecap_exe, "cat", "log"}, env(c.env), dir.path)
                                    : piped({"cat", "log"}, c.env);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.find("huecap: 1 error") != std::string::npos, c.recap) << r.out;
        // Without a recap the output is exactly the command's.
        if (!c.recap) {
            EXPECT_EQ(count(r.out, "first"), 1u) << r.out;
        }
    }
}

TEST_F(Glance, NoRecapFromARunWhoseOutputOthersShare)
{
    if (!have_tools())
        GTEST_SKIP() << "needs make and gcc";
    // Three compiles of many warnings each, far more than the terminal's rows.
    std::string makefile = "all: a.o b.o c.o\n%.o: %.c\n\t$(CC) -Wall -c $< -o $@\n";
    write_file(dir / "Makefile", makefile);
    for (const char *name : {"a", "b", "c"}) {
        std::string source = "void f(void) {\n";
        for (int i = 0; i < 8; i++)
            source += "    int " + std::string(name) + std::to_string(i) + ";\n";
        write_file(dir / (std::string(name) + ".c"), source + "}\n");
    }
    write_file(dir / "log", "x.c:1:1: warning: w\n" + std::string(10, '\n'));
    const std::string cc = std::string("CC=") + huecap_exe + " gcc";
    const struct {
        const char *name;
        std::vector<std::string> command;
        size_t recaps;
    } cases[] = {
        {"each compile of make -j under huecap", {"make", "-B", "-j3", cc}, 0},
        {"the same with one job at a time: each compile is alone", {"make", "-B", "-j1", cc}, 3},
        {"the outer run of huecap make -j, once for the whole build",
         {huecap_exe, "make", "-B", "-j3", cc}, 1},
        // Two runs on one terminal, the second still there when the one
        // with the messages ends.
        {"two runs side by side",
         {"sh", "-c",
          "(\"$0\" sh -c 'touch b; until [ -e a ]; do sleep 0.01; done') & "
          "\"$0\" sh -c 'until [ -e b ]; do sleep 0.01; done; cat log'; touch a; wait",
          huecap_exe},
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        unlink((dir / "a").c_str());
        unlink((dir / "b").c_str());
        std::vector<std::string> args = {"sh", "-c", "stty rows 5 && exec \"$0\" \"$@\""};
        args.insert(args.end(), c.command.begin(), c.command.end());
        run_result r = run_in_terminal(args, env(), dir.path);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(recaps_in(r.out), c.recaps) << r.out;
    }
}

TEST_F(Glance, CommandCountsItsLevelUnderHuecap)
{
    for (const auto &[level, told] : {std::pair<const char *, const char *>{nullptr, "1\n"},
                                      {"1", "2\n"}, {"3", "4\n"}, {"x", "1\n"}}) {
        env_changes more;
        if (level)
            more.push_back(std::string("HUECAP_LEVEL=") + level);
        EXPECT_EQ(piped({"sh", "-c", "echo $HUECAP_LEVEL"}, more).out, told) << (level ? level : "unset");
    }
}

TEST_F(Glance, AnnotationsAfterTheOutputOnceForTheWholeBuild)
{
    if (!have_tools())
        GTEST_SKIP() << "needs make and gcc";
    write_project();
    // Errors first; the two compiles run side by side, so either of their
    // warnings may be seen first.
    const std::string error =
        "::error file=sub/bad.c,line=1,col=22::'y' undeclared (first use in this function)\n";
    const std::vector<std::string> warnings = {
        "::warning file=sub/bad.c,line=1,col=25::control reaches end of non-void function "
        "[-Wreturn-type]\n",
        "::warning file=sub/shared.h,line=1,col=12::'helper' defined but not used "
        "[-Wunused-function]\n"};
    run_result r = piped(outer_build(), {"GITHUB_ACTIONS=true", "GITHUB_WORKSPACE=" + dir.path});
    EXPECT_EQ(r.status, 2);
    const std::string commands = error + warnings[0] + warnings[1];
    ASSERT_GE(r.out.size(), commands.size());
    std::string last = r.out.substr(r.out.size() - commands.size());
    EXPECT_TRUE(last == commands || last == error + warnings[1] + warnings[0]) << r.out;
    EXPECT_EQ(count(r.out, "::error"), 1u) << r.out;
    // The log is as it was above them.
    EXPECT_NE(r.out.find(error_line + "\n"), std::string::npos);

    for (const auto &[name, profile, more] :
         {std::tuple<const char *, const char *, env_changes>{
              "switched off", "[annotations]\ngithub = off\n", {"GITHUB_ACTIONS=true"}},
          {"not on GitHub Actions", "", {"GITHUB_ACTIONS=false"}},
          {"inner run", "", {"GITHUB_ACTIONS=true", "HUECAP_LEVEL=1"}}}) {
        SCOPED_TRACE(name);
        write_file(dir / "huecap.cfg", profile);
        run_result plain = piped({"make", "-k"}, more);
        EXPECT_EQ(plain.status, 2);
        EXPECT_EQ(plain.out.find("::"), std::string::npos) << plain.out;
        EXPECT_NE(plain.out.find(error_line + "\n"), std::string::npos) << plain.out;
    }

    // The working folder is the real one; a workspace named through a
    // symbolic link is the same folder, and a path may name it either way.
    write_file(dir / "huecap.cfg", "");
    write_file(dir / "a.c", "");
    write_file(dir / "b.c", "");
    write_file(dir / "log", "a.c:1:2: error: e\n" + dir / "workspace" + "/b.c:3:4: error: f\n"
                            "gone.c:5:6: error: g\n");
    ASSERT_EQ(symlink(dir.path.c_str(), (dir / "workspace").c_str()), 0);
    run_result linked = piped({"cat", "log"}, {"GITHUB_ACTIONS=true", "GITHUB_WORKSPACE=" + dir / "workspace"});
    EXPECT_NE(linked.out.find("\n::error file=a.c,line=1,col=2::e\n"), std::string::npos) << linked.out;
    EXPECT_NE(linked.out.find("\n::error file=b.c,line=3,col=4::f\n"), std::string::npos) << linked.out;
    // A file that is nowhere is named by no property.
    EXPECT_NE(linked.out.find("\n::error::gone.c:5:6: g\n"), std::string::npos) << linked.out;
}

// javac names no column: one line's "cannot find symbol" twice, each with
// its source and caret, is two faults; the same compile again repeats them.
TEST_F(Glance, AnnotatesEachFaultOfALineWithoutAColumnOnce)
{
    std::string compile = "Symbols.java:2: error: cannot find symbol\n"
                          "    int f() { return x + y; }\n"
                          "                     ^\n"
                          "  symbol:   variable x\n"
                          "  location: class Symbols\n"
                          "Symbols.java:2: error: cannot find symbol\n"
                          "    int f() { return x + y; }\n"
                          "                         ^\n"
                          "  symbol:   variable y\n"
                          "  location: class Symbols\n"
                          "2 errors\n";
    write_file(dir / "Symbols.java", "");
    write_file(dir / "log", compile + compile);
    run_result r = piped({"cat", "log"}, {"GITHUB_ACTIONS=true", "GITHUB_WORKSPACE=" + dir.path});
    std::string command = "\n::error file=Symbols.java,line=2::cannot find symbol\n";
    size_t first = r.out.find(command);
    ASSERT_NE(first, std::string::npos) << r.out;
    size_t second = r.out.find(command, first + 1);
    ASSERT_NE(second, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(command, second + 1), std::string::npos) << r.out;
}

// A NUL in a message, as a compiler may print a byte of its source: each
// command is a line of its own, and so is what the next program writes.
TEST_F(Glance, AnnotationsOfAMessageHoldingANulAreLinesOfTheirOwn)
{
    using namespace std::string_literals;
    write_file(dir / "log", "a.c:1:1: error: first\0hidden\nb.c:2:1: error: next\0\n"s);
    write_file(dir / "a.c", "");
    write_file(dir / "b.c", "");
    run_result r = run_program({"sh", "-c", "\"$0\" cat log; echo after", huecap_exe},
                               env({"GITHUB_ACTIONS=true", "GITHUB_WORKSPACE=" + dir.path}), dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, read_file(dir / "log") +
                         "::error file=a.c,line=1,col=1::firsthidden\n"
                         "::error file=b.c,line=2,col=1::next\n"
                         "after\n");
}

// Peak memory of the programs this test has waited for, in KiB.
long children_peak_kib(void)
{
    rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

// A link can be thousands of times the bytes of its location: a folder
// name of "%", each written "%25", and short messages. What is held for
// the output stays small however much the links make of a read, or of a
// held block, and every line still comes whole with its link.
TEST_F(Glance, LinksCostNoMoreMemoryThanTheyAreLong)
{
    std::string folder = dir.path;
    for (int i = 0; i < 8; i++) {
        folder += "/" + std::string(255, '%');
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    }
    const int messages = 3000;
    std::string log;
    for (int i = 0; i < messages; i++)
        log += "a:1: e\n";
    write_file(dir / "log", log);
    write_file(folder + "/a", "");
    std::string uri = "file://" + host();
    for (char c : folder + "/a")
        uri += c == '%' ? "%25" : std::string(1, c);
    const std::string link = "\033]8;;" + uri + "\033\\";
    for (const char *form : {"alone", "held while another run shares the terminal"}) {
        SCOPED_TRACE(form);
        std::string command = std::string(form) == "alone"
                                  ? "exec \"$0\" cat \"$1\""
                                  : "\"$0\" sleep 1 & sleep 0.2; \"$0\" cat \"$1\"; wait";
        run_result r = run_in_terminal({"sh", "-c", command, huecap_exe, dir / "log"},
                                       env({"HUECAP_LINKS=file"}), folder);
        EXPECT_EQ(r.status, 0);
        // Every line, and alone the first once more in the recap.
        size_t recap = std::string(form) == "alone" ? 1 : 0;
        EXPECT_EQ(count(r.out, "\033[91m" + link + "a:1\033]8;;\033\\: e\033[0m\r\n"), (size_t)messages + recap);
        // Each line comes out as 6 KiB, all of them as 17 MiB. Under
        // AddressSanitizer the peak is the sanitizer's, not huecap's.
#ifndef __SANITIZE_ADDRESS__
        EXPECT_LT(children_peak_kib(), 8 * 1024);
#endif
    }
}

// A line too long to hold is shown as it stands before the buffer would
// grow past that: a line of 2 MB takes little more memory than the same
// bytes in short lines. Measured as the least data limit each run ends
// well under, as the peak of a child counts the memory of its parent
// before the exec.
TEST_F(Glance, ALongLineTakesLittleMoreMemoryThanShortOnes)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizer's memory is no measure of huecap's";
#endif
    std::string short_lines;
    for (int i = 0; i < 20000; i++)
        short_lines += std::string(99, 'x') + "\n";
    write_file(dir / "short.log", short_lines);
    write_file(dir / "long.log", std::string(2000000, 'x') + "\n");
    auto fits = [&](const char *log, long kib) {
        run_result r = run_in_terminal({"sh", "-c", "ulimit -d \"$1\" && exec \"$0\" cat \"$2\"", huecap_exe,
                                        std::to_string(kib), log},
                                       env({}), dir.path);
        return r.status == 0 && r.out.find("xxx\r\n") != std::string::npos;
    };
    long least = 256;
    while (least < 65536 && !fits("short.log", least))
        least += 64;
    ASSERT_LT(least, 65536);
    EXPECT_TRUE(fits("long.log", least + 1200)) << least;
}

TEST_F(Glance, LocationsOfColouredMessagesAreLinks)
{
    mkdir(sub.c_str(), 0755);
    write_file(sub + "/foo.c", "");
    write_file(dir / "bar.c", "");
    const std::string coloured_by_compiler = "\033[01m\033[Kfoo.c:1:1:\033[m\033[K error: z";
    // A file that is nowhere gets no link.
    const std::string missing = "gone.c:2:1: error: w";
    write_file(dir / "log", "make[1]: Entering directory '" + sub + "'\n"
                            "foo.c:3:5: error: x\n"
                            "make[1]: Leaving directory '" + sub + "'\n"
                            "bar.c:1: warning: y\n" +
                            coloured_by_compiler + "\n" + missing + "\n");
    const std::string end = "\033]8;;\033\\";
    auto linked = [&](const std::string &colour, const std::string &uri, const std::string &place,
                      const std::string &rest) {
        return colour + "\033]8;;" + uri + "\033\\" + place + end + rest + "\033[0m\r\n";
    };
    const struct {
        const char *name;
        std::string profile;
        env_changes env;
        std::string foo_uri, bar_uri;   // "": no link
    } cases[] = {
        {"by default, to the file on this host", "", {"HUECAP_LINKS"},
         "file://" + host() + sub + "/foo.c", "file://" + host() + dir.path + "/bar.c"},
        {"a template", "[links]\nformat = vscode://file/{path}:{line}:{column}\n", {"HUECAP_LINKS"},
         "vscode://file" + sub + "/foo.c:3:5", "vscode://file" + dir.path + "/bar.c:1:1"},
        {"the environment before the profile", "[links]\nformat = none\n",
         {"HUECAP_LINKS=idea://open?file={path}&line={line}"}, "idea://open?file=" + sub + "/foo.c&line=3",
         "idea://open?file=" + dir.path + "/bar.c&line=1"},
        {"none", "[links]\nformat = none\n", {"HUECAP_LINKS"}, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir / "huecap.cfg", c.profile);
        run_result r = run_in_terminal({huecap_exe, "cat", "log"}, env(c.env), dir.path);
        std::string foo = c.foo_uri.empty() ? "\033[91mfoo.c:3:5: error: x\033[0m\r\n"
                                            : linked("\033[91m", c.foo_uri, "foo.c:3:5", ": error: x");
        std::string bar = c.bar_uri.empty() ? "\033[93mbar.c:1: warning: y\033[0m\r\n"
                                            : linked("\033[93m", c.bar_uri, "bar.c:1", ": warning: y");
        EXPECT_NE(r.out.find(foo), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(bar), std::string::npos) << r.out;
        // What the compiler coloured itself passes as it came.
        EXPECT_NE(r.out.find("\r\n" + coloured_by_compiler + "\r\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\033[91m" + missing + "\033[0m\r\n"), std::string::npos) << r.out;
        EXPECT_EQ(count(r.out, "\033]8;;"), c.foo_uri.empty() ? 0u : 4u) << r.out;
    }
    // Piped, no colour and no links; with colour forced, still no links,
    // for the reader of a pipe may be any program.
    write_file(dir / "huecap.cfg", "");
    run_result r = piped({"cat", "log"}, {"HUECAP_LINKS"});
    EXPECT_EQ(r.out.find("\033]8;;"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nfoo.c:3:5: error: x\n"), std::string::npos) << r.out;
    r = piped({"cat", "log"}, {"HUECAP_LINKS", "CLICOLOR_FORCE=1"});
    EXPECT_NE(r.out.find("\033[91mfoo.c:3:5: error: x\033[0m\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\033]8;;file:"), std::string::npos) << r.out;
    // Nor on a terminal that says it shows no escapes.
    r = run_in_terminal({huecap_exe, "cat", "log"}, env({"HUECAP_LINKS", "CLICOLOR_FORCE=1", "TERM=dumb"}),
                        dir.path);
    EXPECT_NE(r.out.find("\033[91mfoo.c:3:5: error: x\033[0m\r\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\033]8;;file:"), std::string::npos) << r.out;

    // A line with a link of its own, and no colour, keeps that one alone.
    const std::string own_link = "\033]8;;file:///x/a.c\033\\a.c\033]8;;\033\\:1:2: error: e";
    write_file(dir / "log", own_link + "\n");
    r = run_in_terminal({huecap_exe, "cat", "log"}, env({"HUECAP_LINKS"}), dir.path);
    EXPECT_NE(r.out.find("\033[91m" + own_link + "\033[0m\r\n"), std::string::npos) << r.out;
    EXPECT_EQ(count(r.out, "\033]8;;"), 2u) << r.out;
}

// The value of %XX codes.
std::string percent_decoded(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += (char)std::stoi(s.substr(i + 1, 2), nullptr, 16);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Every "key=" value in text, up to the next of the ends.
std::vector<std::string> values_after(const std::string &text, const std::string &key, const std::string &ends)
{
    std::vector<std::string> values;
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        size_t start = at + key.size();
        values.push_back(text.substr(start, text.find_first_of(ends, start) - start));
    }
    return values;
}

// A top-level make that runs make -C lib side by side with its own
// compiles, under -j: make's Entering lines say nothing of which lines come
// from where. Errors and warnings in both folders, a header both name, as
// common.h from the top and ../common.h from lib/, and a file of one name
// in the top and in tools/, whose make says nothing of its folder.
struct ParallelBuild : Glance {
    std::string lib = dir / "lib", tools = dir / "tools";
    void SetUp() override
    {
        mkdir(lib.c_str(), 0755);
        mkdir(tools.c_str(), 0755);
        write_file(dir / "Makefile", "OBJS = f1.o f2.o f3.o f4.o f5.o f6.o\n"
                                     "all: sub tools $(OBJS)\n"
                                     "sub:\n\t$(MAKE) -C lib\n"
                                     "tools:\n\t$(MAKE) --no-print-directory -C tools\n"
                                     "%.o: %.c\n\t$(CC) -Wall -c $< -o $@\n"
                                     ".PHONY: sub tools\n");
        const char *rules = "%.o: %.c\n\t$(CC) -Wall -c $< -o $@\n";
        write_file(lib + "/Makefile", std::string("all: l1.o l2.o l3.o\n") + rules);
        write_file(tools + "/Makefile", std::string("all: dup.o\n") + rules);
        write_file(dir / "common.h", "static int helper(void) { return 1; }\n");
        for (int i = 1; i <= 6; i++)
            write_file(dir / ("f" + std::to_string(i) + ".c"),
                       "#include \"common.h\"\nint f(void) { int unused; return x" + std::to_string(i) + "; }\n");
        for (int i = 1; i <= 3; i++)
            write_file(lib + "/l" + std::to_string(i) + ".c",
                       "#include \"../common.h\"\nint l(void) { int unused; return y" + std::to_string(i) + "; }\n");
        write_file(tools + "/dup.c", "int d(void) { return z; }\n");
        write_file(dir / "dup.c", "int top;\n");
    }
    std::vector<std::string> build(void)
    {
        return {"make", "-k", "-j8", std::string("CC=") + huecap_exe + " gcc"};
    }
};

// 10 errors (x1..x6, y1..y3, z); 20 warnings: an unused variable and a
// missing return in each of the nine, dup.c's missing return, and the
// header's once for its nine compiles.
const char *const build_counts = "huecap: 10 errors, 20 warnings (8 repeats not counted)";

TEST_F(ParallelBuild, EveryLinkNamesAFileThatExists)
{
    if (!have_tools())
        GTEST_SKIP() << "needs make and gcc";
    run_result r = on_terminal(5, build(), {"HUECAP_LINKS"});
    EXPECT_EQ(r.status, 2) << r.out;
    std::vector<std::string> uris = values_after(r.out, "\033]8;;file://" + host(), "\033");
    ASSERT_FALSE(uris.empty()) << r.out;
    std::set<std::string> files;
    for (const std::string &uri : uris) {
        std::string path = percent_decoded(uri);
        EXPECT_TRUE(file_exists(path)) << path;
        files.insert(path);
    }
    EXPECT_EQ(files, (std::set<std::string>{dir / "common.h", dir / "f1.c", dir / "f2.c", dir / "f3.c",
                                            dir / "f4.c", dir / "f5.c", dir / "f6.c", lib + "/l1.c",
                                            lib + "/l2.c", lib + "/l3.c", tools + "/dup.c"}));
    // Every message of a compile has its link, the recap's too: each
    // error line, shown and then again.
    EXPECT_EQ(count(r.out, "undeclared (first use in this function)"), 20u) << r.out;
    EXPECT_EQ(count(r.out, ": \033]8;;"), 0u);
    EXPECT_EQ(count(r.out, "\033[91m\033]8;;file://"), 20u) << r.out;
    EXPECT_EQ(count(r.out, build_counts), 1u) << r.out;
    EXPECT_EQ(r.out.find("\033]huecap"), std::string::npos);
}

TEST_F(ParallelBuild, EveryAnnotationNamesAFileThatExists)
{
    if (!have_tools())
        GTEST_SKIP() << "needs make and gcc";
    write_file(dir / "summary.md", "earlier step\n");
    run_result r = piped(build(), {"GITHUB_ACTIONS=true", "GITHUB_WORKSPACE=" + dir.path,
                                   "GITHUB_STEP_SUMMARY=" + dir / "summary.md",
                                   "GITHUB_SERVER_URL=https://github.com", "GITHUB_REPOSITORY=o/r",
                                   "GITHUB_SHA=0123abc"});
    EXPECT_EQ(r.status, 2) << r.out;
    // The summary lists them all, errors first, each linked to a file of
    // the workspace.
    std::string summary = read_file(dir / "summary.md");
    EXPECT_EQ(summary.find("earlier step\n### huecap: 10 errors, 20 warnings\n"), 0u) << summary;
    std::vector<std::string> linked = values_after(summary, "](https://github.com/o/r/blob/0123abc/", "#");
    EXPECT_EQ(linked.size(), 30u) << summary;
    for (const std::string &file : linked)
        EXPECT_TRUE(file_exists(dir / percent_decoded(file))) << file;
    EXPECT_EQ(count(summary, "| error | "), 10u) << summary;
    EXPECT_LT(summary.rfind("| error | "), summary.find("| warning | ")) << summary;
    EXPECT_EQ(count(summary, "common.h#L1)"), 1u) << summary;
    std::vector<std::string> files = values_after(r.out, " file=", ",");
    EXPECT_EQ(files.size(), 20u) << r.out;
    for (const std::string &file : files)
        EXPECT_TRUE(file_exists(dir / percent_decoded(file))) << file;
    EXPECT_EQ(count(r.out, "::error file="), 10u) << r.out;
    EXPECT_EQ(count(r.out, "::error file=tools/dup.c,line=1,col=22::"), 1u) << r.out;
    EXPECT_EQ(count(r.out, "::warning file=common.h,"), 1u) << r.out;
    EXPECT_EQ(count(r.out, "::warning file=lib/common.h"), 0u) << r.out;
    EXPECT_NE(r.out.find("huecap: 10 more warnings not annotated"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\033]huecap"), std::string::npos);
}

TEST_F(Glance, SummaryThatCannotBeWrittenIsSaidAndTheStatusStays)
{
    write_file(dir / "a.c", "");
    write_file(dir / "log", "a.c:1:2: error: e\n");
    run_result r = piped({"cat", "log"}, {"GITHUB_ACTIONS=true", "GITHUB_WORKSPACE=" + dir.path,
                                          "GITHUB_STEP_SUMMARY=" + dir / "no/such/summary.md"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "huecap: GITHUB_STEP_SUMMARY: " + dir / "no/such/summary.md" +
                         ": No such file or directory\n");
    EXPECT_EQ(r.out, "a.c:1:2: error: e\n::error file=a.c,line=1,col=2::e\n");
    // Turned off with the annotations.
    write_file(dir / "huecap.cfg", "[annotations]\ngithub = off\n");
    r = piped({"cat", "log"}, {"GITHUB_ACTIONS=true", "GITHUB_STEP_SUMMARY=" + dir / "summary.md"});
    EXPECT_FALSE(file_exists(dir / "summary.md"));
}

TEST_F(Glance, FolderMarksReachOnlyTheOuterRun)
{
    write_file(dir / "a.c", "");
    const std::string forged = "\033]huecap;" + std::string(32, 'f') + ";/etc\033\\";
    const std::string log = "a.c:1:2: error: e\n";
    write_file(dir / "log", log);
    write_file(dir / "forged", forged + log);
    const std::string github = "GITHUB_ACTIONS=true", workspace = "GITHUB_WORKSPACE=" + dir.path;
    const struct {
        const char *name;
        std::vector<std::string> command;
        env_changes env;
        std::string out;         // what the outer run shows
        const char *kept;        // a file an inner run wrote, or null
    } cases[] = {
        {"an outer run that reads no lines offers none",
         {"sh", "-c", "\"$0\" cat log", huecap_exe}, {}, log, nullptr},
        {"an offer by hand, for no pipe of this run's",
         {"cat", "log"}, {"HUECAP_MARKS=" + std::string(32, 'a') + ":1:2"}, log, nullptr},
        {"an inner run into a file of its own",
         {"sh", "-c", "\"$0\" cat log > kept; cat kept", huecap_exe}, {github, workspace},
         log + "::error file=a.c,line=1,col=2::e\n", "kept"},
        {"an inner run into a pipe of its own",
         {"sh", "-c", "\"$0\" cat log | tee kept", huecap_exe}, {github, workspace},
         log + "::error file=a.c,line=1,col=2::e\n", "kept"},
        {"a mark the compiler wrote, of a token it guessed, goes and tells nothing",
         {"cat", "forged"}, {github, workspace}, log + "::error file=a.c,line=1,col=2::e\n", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        run_result r = piped(c.command, c.env);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        if (c.kept) {
            EXPECT_EQ(read_file(dir / c.kept), log);
        }
    }
}

TEST_F(Glance, MakeOutputSyncKeepsTheColours)
{
    if (!have_tools())
        GTEST_SKIP() << "needs make and gcc";
    write_project();
    // make -O hands each compile a file, and shows it on its terminal when
    // the compile is done; it tells by MAKE_TERMOUT.
    run_result r = run_in_terminal({"make", "-k", "-O", "-j2", "-C", "sub",
                                    std::string("CC=") + huecap_exe + " gcc"},
                                   env(), dir.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("\033[91m" + error_line + "\033[0m"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\033[93m" + header_warning + "\033[0m"), std::string::npos) << r.out;

    // make sets MAKE_TERMOUT for every recipe when its own output is a
    // terminal; a recipe's own file gets no colour for that.
    write_file(dir / "Makefile", std::string("all:\n\t") + huecap_exe + " cat log > kept.log\n");
    write_file(dir / "log", error_line + "\n");
    r = run_in_terminal({"make", "-s"}, env(), dir.path);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(dir / "kept.log"), error_line + "\n");
}

}  // namespace
