// Whole runs of huecap: options, statuses, the command as the compiler gets
// it, and its output as the compiler wrote it.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string.h>

#include <string>

#include "support.h"

namespace {

// Each test runs in its own folder, which is also HOME.
struct Run : testing::Test {
    temp_dir dir;
    // Takes the arguments without the program's name and puts huecap_exe in front. The run starts
    // in dir, so names such as "./args" mean files the test wrote there.
    run_result huecap(std::vector<std::string> args, env_changes env = {})
    {
        args.insert(args.begin(), huecap_exe);
        return run_program(args, kept_in(dir, env), dir.path);
    }
};

TEST_F(Run, HelpAndNoArgumentsEndWith255)
{
    // In the last case -h comes after another option and before a compiler. The help must still be
    // the first thing printed, with no debug text ahead of it.
    for (auto args : {std::vector<std::string>{}, {"-h"}, {"--help"}, {"/?"}, {"-d", "-h", "gcc"}}) {
        run_result r = huecap(args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out.find(std::string("huecap ") + HUECAP_VERSION + ", "), 0u);
        EXPECT_NE(r.out.find("MIT"), std::string::npos);
        EXPECT_NE(r.out.find("huecap colours the output of gcc and other compilers.\n\nSyntax:\n"
                             "    huecap [<huecap options>] <Compiler> [<Compiler parameters>]\n\n"
                             "Options:\n    -h, --help, /? - Display this help\n"),
                  std::string::npos);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(Run, ExitStatusIsTheCompilers)
{
    // For a compiler ended by signal n the expected status is 128 + n, so SIGTERM, 15, gives 143,
    // and huecap itself has to end by the same signal.
    struct {
        const char *script;
        int status;
        int signal;  // huecap ends by the compiler's signal
    } cases[] = {
        {"exit 0", 0, 0},
        {"exit 1", 1, 0},
        {"echo x; exit 3", 3, 0},
        {"echo x; kill -INT $$", 128 + 2, 2},
        {"echo x; kill -TERM $$", 128 + 15, 15},
        {"echo x; kill -HUP $$", 128 + 1, 1},
        {"echo x; kill -SEGV $$", 128 + 11, 11},
        {"echo x; kill -ABRT $$", 128 + 6, 6},
        {"echo x; kill -KILL $$", 128 + 9, 9},
        {"echo x; kill -USR1 $$", 128 + 10, 10},
        {"exit 130", 130, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        run_result r = huecap({"sh", "-c", c.script});
        EXPECT_EQ(r.status, c.status);
        // The status alone cannot tell "exit 130" from an end by SIGINT, as both give 130. The
        // signal, 0 against 2, does.
        EXPECT_EQ(r.signal, c.signal);
        // What was written before the signal must still be replayed, so the scripts that echo x
        // expect it however they end.
        EXPECT_EQ(r.out, strstr(c.script, "echo x") ? "x\n" : "");
    }
}

TEST_F(Run, ArgumentsReachTheCompilerUnchanged)
{
    // Prints each argument it got, each followed by a NUL.
    write_file(dir / "args", "#!/bin/sh\nprintf '%s\\0' \"$@\"\n", 0755);
    // This list tests the number of arguments, the 100 KB case the length of a single one. Linux
    // limits one argument to 128 KB where pages have 4 KB, so that case stays below the limit.
    std::vector<std::string> ten_thousand;
    for (int i = 0; i < 10000; i++)
        ten_thousand.push_back("-DN" + std::to_string(i));
    const struct {
        const char *name;
        std::vector<std::string> args;
    } cases[] = {
        {"blank inside", {"-c", "/home/me/My Project/main.c"}},
        {"empty ones", {"", "a", "", ""}},
        {"quotes", {"-DMSG=\"hello world\"", "it's", "\\"}},
        {"shell syntax", {"a;touch pwned", "$(touch pwned)", "`x`", "*", "|", ">out", "~"}},
        {"tabs and newlines", {"a\tb", "line1\nline2", "\r"}},
        {"non-utf-8", {"\xff\xfe", "\xc3(", "caf\xc3\xa9"}},
        {"100 KB argument", {std::string(100 * 1024, 'x')}},
        {"10,000 arguments", ten_thousand},
        {"huecap's own options", {"-d", "--", "-nc", "-h", "--version"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // From here on the words belong to the compiler, even those that huecap would take as its
        // own options before the compiler's name.
        std::vector<std::string> argv = {"./args"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        run_result r = huecap(argv);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        std::string expected;
        for (const std::string &a : c.args) {
            std::string replayed = a;
            // The replay turns tabs into blanks and takes "\r\n" as a line end.
            for (char &ch : replayed)
                if (ch == '\t')
                    ch = ' ';
            // The arguments {"", "a", "", ""} give "\0a\0\0\0", so lost or merged empty ones show.
            // The NUL after "\r" also keeps that argument from being read as part of a line end.
            expected += replayed + '\0';
        }
        if (!expected.empty())
            expected += '\n';  // the last line gets its line end
        EXPECT_TRUE(r.out == expected) << r.out.size() << " bytes, not " << expected.size();
    }
    // Had a shell read the words, "$(touch pwned)" would have made the one file and ">out" the
    // other.
    EXPECT_FALSE(file_exists(dir / "pwned"));
    EXPECT_FALSE(file_exists(dir / "out"));
}

TEST_F(Run, CommandsThatCannotRunEndAsAShellWould)
{
    write_file(dir / "not-executable", "#!/bin/sh\n", 0644);
    mkdir((dir / "folder").c_str(), 0755);
    // There and executable: what is missing or refused is the interpreter.
    write_file(dir / "no-interpreter", "#!/nonexistent/interp\necho ran\n", 0755);
    // The interpreter exists but has mode 0644. The message must name its path alone, without the
    // blank after "#!" and without the argument "-x".
    write_file(dir / "interpreter-refused", "#! " + dir / "not-executable" + " -x\necho ran\n", 0755);
    struct {
        std::vector<std::string> args;
        int status;
        // Control bytes of the name are shown as cat -v shows them: \033 as ^[, \xc2 as M-B
        // because it is 0x80 + 'B', and \x9b as M-^[ because it is 0x80 + 0x1b.
        std::string err;
    } cases[] = {
        {{"no-such-compiler-here", "-c", "x.c"}, 127,
         "huecap: no-such-compiler-here: No such file or directory\n"},
        {{"./missing"}, 127, "huecap: ./missing: No such file or directory\n"},
        {{"cc\033[2J\xc2\x9b"}, 127, "huecap: cc^[[2JM-BM-^[: No such file or directory\n"},
        {{"./not-executable"}, 126, "huecap: ./not-executable: Permission denied\n"},
        {{"./folder"}, 126, "huecap: ./folder: Is a directory\n"},
        {{"./no-interpreter"}, 127,
         "huecap: ./no-interpreter: /nonexistent/interp: bad interpreter: No such file or directory\n"},
        {{"./interpreter-refused"}, 126,
         "huecap: ./interpreter-refused: " + dir / "not-executable" + ": bad interpreter: Permission denied\n"},
        // Only options: they are the command.
        {{"-d"}, 127, "huecap: -d: No such file or directory\n"},
        {{"--", "-o", dir / "FILE", "-eo", "echo", "hi"}, 127, "huecap: -o: No such file or directory\n"},
        {{"--"}, 255, "Error: No compiler given!\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0]);
        run_result r = huecap(c.args);
        EXPECT_EQ(r.status, c.status);
        if (c.args[0] == "-d")  // the debug option still counts
            EXPECT_EQ(r.out.find("Using configuration file ''\n[In "), 0u) << r.out;
        else
            EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    // After "--" the word "-o" is the command to look up and no option, so nothing may open FILE.
    EXPECT_FALSE(file_exists(dir / "FILE"));
    // A program whose loader is missing, as bash says it.
    if (have("gcc")) {
        write_file(dir / "main.c", "int main(void) { return 0; }\n");
        // The linker merely records the loader's path, so the build succeeds though nothing exists
        // there. Starting the program then fails with "No such file or directory" although the
        // program itself is there, which is why the message has to differ from that of a missing
        // command.
        run_result built = run_program({"gcc", "-o", dir / "no-loader", dir / "main.c",
                                        "-Wl,--dynamic-linker=/nonexistent/ld.so"});
        ASSERT_EQ(built.status, 0) << built.err;
        run_result r = huecap({"./no-loader"});
        EXPECT_EQ(r.status, 127);
        EXPECT_EQ(r.err, "huecap: ./no-loader: cannot execute: required file not found\n");
    }
}

TEST_F(Run, CompilerGetsNoDescriptorOfHuecaps)
{
    // The same descriptors as without huecap: those of the caller's that
    // are open across exec, and none of huecap's own.
    const std::vector<std::string> list = {"sh", "-c", "ls /dev/fd/"};
    // The listing depends on what the test's own process left open, so it is compared with a
    // direct run and not with a fixed list. The descriptor ls opens to read the folder is in both.
    run_result direct = run_program(list, {}, dir.path);
    run_result r = huecap(list);
    EXPECT_EQ(r.out, direct.out);
}

TEST_F(Run, ScriptWithoutInterpreterLineRunsInTheShell)
{
    mkdir((dir / "bin").c_str(), 0755);
    // With no "#!" line the system refuses to execute the file, so status 4 can come only from a
    // shell that read it as a script.
    write_file(dir / "bin/plain-script", "echo \"ran with $# arguments: $*\"\nexit 4\n", 0755);
    // Found on PATH, named by its path, and in the current folder by an
    // empty entry of PATH.
    const struct {
        std::string name, path;
    } cases[] = {
        {"plain-script", dir / "bin" + ":/usr/bin:/bin"},
        {dir / "bin/plain-script", "/usr/bin:/bin"},
        {"plain-script", "/usr/bin::/bin"},
    };
    // A copy in the folder the run starts in, which is what the empty entry between the two colons
    // of "/usr/bin::/bin" stands for.
    write_file(dir / "plain-script", read_file(dir / "bin/plain-script"), 0755);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name + " " + c.path);
        // "a b" must stay one argument: the script then counts 2, while $* joins them to "a b c".
        // Split at the blank, they would count as 3.
        run_result r = huecap({c.name, "a b", "c"}, {"PATH=" + c.path});
        EXPECT_EQ(r.status, 4);
        EXPECT_EQ(r.out, "ran with 2 arguments: a b c\n");
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(Run, DashNamedProgramAfterDoubleDash)
{
    mkdir((dir / "bin").c_str(), 0755);
    write_file(dir / "bin/-x", "#!/bin/sh\necho \"dash program: $*\"\n", 0755);
    // The name has no slash, so it is looked up on PATH, where bin comes first.
    run_result r = huecap({"--", "-x", "hello"}, {"PATH=" + dir / "bin" + ":/usr/bin:/bin"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "dash program: hello\n");
}

TEST_F(Run, VersionBannerEndsWithZero)
{
    run_result r = huecap({"--version", "gcc"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find(std::string("huecap ") + HUECAP_VERSION + ", "), 0u);
    // The help starts with the same banner, so the missing "Syntax:" is what tells the two texts
    // apart.
    EXPECT_EQ(r.out.find("Syntax:"), std::string::npos);
}

TEST_F(Run, FailedWriteOfHuecapsOwnTextIsReported)
{
    // Writing to /dev/full fails with ENOSPC, whose text is the middle part of this message.
    const std::string full = "Error: Unable to write the output: No space left on device!\n";
    const struct {
        std::string args;
        int status;
        std::string err;
    } cases[] = {
        {"--version", 255, full},
        {"-h", 255, full},
        {"-d true", 255, full},
        {"-d sh -c 'exit 3'", 3, full},  // the compiler's status stays
        {"true", 0, ""},                 // nothing written, nothing failed
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        // sh takes the word after the script as $0, so the path of huecap needs no quoting. The
        // arguments are pasted in as text for the shell to split, which is why 'exit 3' carries
        // its own quotes. Standard error is not redirected and can still carry the message.
        run_result r = run_program({"sh", "-c", "\"$0\" " + c.args + " > /dev/full", huecap_exe}, kept_in(dir),
                                   dir.path);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(Run, OutputTheCompilerOpensAnewIsKept)
{
    // Build scripts write to /dev/stderr and /dev/stdout by name, which
    // opens the output anew: nothing before or after may be lost.
    const struct {
        // If a plain file took the output, opening it by name with ">" would cut it to nothing and
        // write from its start again, and "one" would be gone. In the tee case "two" is expected
        // twice, once from each stream.
        const char *script, *out;
    } cases[] = {
        {"echo one; echo two; echo three >/dev/stderr; echo four", "one\ntwo\nthree\nfour\n"},
        {"echo one; echo two | tee /dev/stderr; echo three", "one\ntwo\ntwo\nthree\n"},
        {"echo one; echo two >/dev/stdout; echo three >&2", "one\ntwo\nthree\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        run_result r = huecap({"bash", "-c", c.script});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(Run, DebugLineShowsFolderAndCommand)
{
    const struct {
        std::vector<std::string> args;
        // The command as it stands between the outer quotes of the debug line. An apostrophe
        // closes the quoted word, follows escaped, and opens it again: it's becomes 'it'\''s'. An
        // empty argument is shown as '' so that it does not vanish.
        std::string shown;
    } cases[] = {
        {{"echo", "a b", "", "c"}, "echo 'a b' '' c"},
        {{"./A=1", "B=2"}, "'./A=1' B=2"},
        {{"printf", "%s\\n", "it's", "$HOME", "-DX=1,y/z.c"}, "printf '%s\\n' 'it'\\''s' '$HOME' -DX=1,y/z.c"},
    };
    write_file(dir / "A=1", "#!/bin/sh\necho \"$@\"\n", 0755);
    // A folder and a word that would drive the terminal are shown instead.
    std::string odd = dir / "odd\033]0;title\007";
    mkdir(odd.c_str(), 0755);
    // Calls run_program itself because huecap() would start in dir and not in the odd folder. ESC
    // is expected as ^[ and BEL as ^G, in the folder's name as well as in the argument.
    run_result shown = run_program({huecap_exe, "-d", "echo", "\033[2J"}, kept_in(dir), odd);
    EXPECT_NE(shown.out.find("\n[In " + dir.path + "/odd^[]0;title^G] 'echo '^[[2J''\n"),
              std::string::npos)
        << shown.out;
    for (const auto &c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "-d");
        run_result r = huecap(args);
        EXPECT_EQ(r.status, 0);
        std::string line = "[In " + dir.path + "] '" + c.shown + "'\n";
        // Position 0 means that the debug text comes before anything the command writes.
        EXPECT_EQ(r.out.find("Using configuration file ''\n" + line), 0u) << r.out;
        // The words shown give the same words back to a shell.
        run_result again = run_program({"sh", "-c", c.shown}, {}, dir.path);
        // What follows the debug line is the command's own output. It has to equal what sh prints
        // for the shown text: "echo 'a b' '' c" gives "a b  c", with two blanks around the empty
        // argument, both ways.
        EXPECT_EQ(r.out.substr(r.out.find(line) + line.size()), again.out);
    }
}

TEST_F(Run, SoundStartWhateverTheCallerLeftOpenOrIgnored)
{
    // Run through bash, which closes descriptors and ignores SIGCHLD for it;
    // timeout ends a huecap that would read its own replay back forever.
    const struct {
        const char *name;
        // $0 is the path of huecap. Scripts that end in "echo $?" print huecap's status into the
        // output, as bash's own standard output is still open there. Those with "exec" replace
        // bash, so huecap's status is the one the test gets, and an ignored signal stays ignored
        // across exec.
        std::string script;
        std::string out;
        // In the ELF case the 126 of huecap is in the output, and the 2 is from ls, which does not
        // find pwned: the text after the ELF mark was not run as a script.
        int status;
    } cases[] = {
        {"standard output closed", "timeout 10 \"$0\" sh -c 'echo hi; touch made' >&-; echo $?", "0\n", 0},
        {"standard input closed", "\"$0\" sh -c 'cat && echo read nothing' <&-", "read nothing\n", 0},
        {"standard error closed", "\"$0\" sh -c 'echo out; echo err >&2' 2>&-", "out\nerr\n", 0},
        {"all three closed", "timeout 10 \"$0\" touch made3 <&- >&- 2>&-; echo $?", "0\n", 0},
        {"SIGCHLD ignored", "trap '' CHLD; exec \"$0\" sh -c 'echo ran; exit 3'", "ran\n", 3},
        // As a plain exec keeps it: SIGCHLD is bit 17 of the mask (the
        // tab turned into a blank on the way).
        {"SIGCHLD ignored for the compiler too",
         "trap '' CHLD; exec \"$0\" grep SigIgn /proc/self/status", "SigIgn: 0000000000010000\n", 0},
        {"a script without #! with SIGCHLD ignored",
         "printf 'echo ran; exit 4' > noshebang; chmod +x noshebang; trap '' CHLD; exec \"$0\" ./noshebang",
         "ran\n", 4},
        {"a program for no machine with SIGCHLD ignored",
         "printf '\\177ELF\\ntouch pwned' > elf; chmod +x elf; trap '' CHLD; \"$0\" ./elf 2>/dev/null; echo $?; ls pwned 2>/dev/null",
         "126\n", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        run_result r = run_program({"bash", "-c", c.script, huecap_exe},
                                   {"HOME=" + dir.path}, dir.path);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, "");
    }
    // With standard output closed nothing of the command can be seen, so the files it made are the
    // proof that it ran.
    EXPECT_TRUE(file_exists(dir / "made"));
    EXPECT_TRUE(file_exists(dir / "made3"));
}

TEST_F(Run, ManyDescriptorsOpenAtTheStart)
{
    // A build tool may start huecap with a thousand descriptors and more
    // open: huecap's own then have numbers past what select takes.
    struct rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // The script's ulimit cannot go above the hard limit, so with less than 1200 the test could
    // not be set up.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 1200)
        GTEST_SKIP() << "at most " << limit.rlim_max << " descriptors may be open here";
    // Opens the descriptors 3 to 1100, so new ones get numbers above 1023, the highest that select
    // takes, and the limit of 1200 leaves about a hundred free. The eval is needed because the
    // shell accepts only literal digits, not a variable, as the number in front of ">".
    run_result r = run_program({"bash", "-c",
                                "ulimit -n 1200 && for i in $(seq 3 1100); do eval \"exec $i>/dev/null\"; done; "
                                "\"$0\" sh -c 'echo hi; echo there >&2; exit 3'",
                                huecap_exe},
                               kept_in(dir), dir.path);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "hi\nthere\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(Run, RealGccOutputIsReplayedByteForByte)
{
    std::string source = std::string(FIXTURES_DIR) + "/faulty.c";
    // Joins both streams in one pipe, so that the order of the lines can be compared too. Folder
    // and path of the source are the same in both runs, because gcc repeats the path in its
    // messages.
    run_result direct = run_program({"sh", "-c", "gcc -Wall -c -o /dev/null \"$0\" 2>&1", source},
                                    {}, dir.path);
    // The fixture has to fail to compile. Otherwise there might be no messages, and the comparison
    // would prove little.
    ASSERT_EQ(direct.status, 1);
    run_result r = huecap({"gcc", "-Wall", "-c", "-o", "/dev/null", source});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, direct.out);
    EXPECT_NE(r.out.find("warning: unused variable"), std::string::npos);

    // A compiler that prints nothing must leave the output empty: huecap adds no text of its own.
    run_result clean = huecap({"gcc", "-c", "-o", "/dev/null", std::string(FIXTURES_DIR) + "/clean.c"});
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out, "");
}

TEST_F(Run, RealMakeWithRecursionPassesItsStatusOn)
{
    mkdir((dir / "sub").c_str(), 0755);
    // The tab in front of each recipe line is required by make.
    write_file(dir / "Makefile", "all:\n\t@$(MAKE) -C sub || exit 2\n");
    // false makes the inner make fail, and "|| exit 2" hands that on to the outer one, which ends
    // with 2 as GNU make does on errors.
    write_file(dir / "sub/Makefile", "all:\n\t@echo building\n\t@false\n");
    run_result r = huecap({"make"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("building\n"), std::string::npos);
    // The inner make puts its level in front of its messages, so this prefix shows that they came
    // through as well as the text of its recipe.
    EXPECT_NE(r.out.find("make[1]: "), std::string::npos) << r.out;
}

}  // namespace
