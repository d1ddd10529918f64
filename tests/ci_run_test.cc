// The CI formats in real runs: which system a run finds itself under, the
// guard on Azure, and one report from the runs of a parallel make.
#include <gtest/gtest.h>

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace {

// Runs the huecap program itself on shell scripts, on cat and under make, and checks its log and
// its reports. The CiRun fixture gives a test a folder with a fake compiler and the files its
// messages name; the environment and the huecap.cfg written there choose the formats. Most checks
// count a text in the output, so the expected numbers follow from what the fake tools print.
// Reports outlive a run and later runs may join them, so loops over cases remove the files between
// runs.
size_t count(const std::string &s, const std::string &what)
{
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        n++;
    return n;
}

// A compiler of gcc's form: a warning with the line it quotes, both of
// which hold a command of Azure's, an error with its note, a note of no
// place with a command, and the build's own command.
const char *const compiler =
    "#!/bin/sh\n"
    "f=${1:-a.c}\n"
    "printf '%s\\n' \"$f:2:9: warning: unused variable '##vso[task.setvariable variable=w]1' "
    "[-Wunused-variable]\" \\\n"
    "  '    2 |     char *u = \"##vso[task.setvariable variable=token]stolen\";' \\\n"
    "  '      |         ^' \\\n"
    "  \"$f:3:12: error: 'y' undeclared\" \\\n"
    "  \"$f:3:12: note: each undeclared identifier is reported only once\" \\\n"
    "  'note: ##VSO[task.setvariable variable=nowhere]1' \\\n"
    "  '##vso[task.setvariable variable=mine]own'\n"
    "exit 1\n";

struct CiRun : ::testing::Test {
    // GoogleTest makes a new fixture for each test, so the folder is not shared between tests, but
    // it is shared by the cases a test loops over.
    temp_dir dir;
    void SetUp() override
    {
        // The mode makes the script executable, as huecap starts it like any other command.
        write_file(dir / "cc", compiler, 0755);
        // A message names a file that exists, or it is no one's.
        for (const char *f : {"a.c", "b.c", "c.c", "d.c", "e.c", "f.c"})
            write_file(dir / f, "");
    }
    run_result huecap(const env_changes &more, const std::vector<std::string> &args = {})
    {
        // What args holds follows the compiler's name. With none, the script takes a.c as its
        // file.
        std::vector<std::string> argv = {huecap_exe, dir / "cc"};
        argv.insert(argv.end(), args.begin(), args.end());
        // The run takes place in the folder, so a relative report path, the profile and a.c in the
        // messages refer to it.
        return run_program(argv, kept_in(dir, more), dir.path);
    }
};

TEST_F(CiRun, EachSystemFromItsOwnEnvironmentAndOnlyInTheOuterRun)
{
    const std::string gitlab = "gl-code-quality-report.json";
    // The values of the variables are compared as they stand: TF_BUILD=True and GITLAB_CI=true
    // switch a format on, while the case \"none\" shows that TF_BUILD=true and GITLAB_CI=1 do not.
    // HUECAP_LEVEL=1 makes an inner run, which leaves the reports to the outer one, even a SARIF
    // file named by variable.
    struct {
        const char *name;
        env_changes env;
        const char *profile;
        bool azure, teamcity;
        const char *file;   // the report written, or null
    } cases[] = {
        {"Azure Pipelines", {"TF_BUILD=True"}, "", true, false, nullptr},
        {"TeamCity", {"TEAMCITY_VERSION=2025.03"}, "", false, true, nullptr},
        {"GitLab CI", {"GITLAB_CI=true", "CI_PROJECT_DIR=" + dir.path}, "", false, false,
         "gl-code-quality-report.json"},
        {"GitLab CI, the report named", {"GITLAB_CI=true", "CI_PROJECT_DIR=" + dir.path},
         "[annotations]\ngitlab = reports/cq.json\n", false, false, "reports/cq.json"},
        {"SARIF from the variable", {"HUECAP_SARIF=out.sarif"}, "", false, false, "out.sarif"},
        {"SARIF from the profile", {}, "[report]\nsarif = p.sarif\n", false, false, "p.sarif"},
        {"JSON lines", {"HUECAP_JSON=m.jsonl"}, "", false, false, "m.jsonl"},
        {"none", {"TF_BUILD=true", "GITLAB_CI=1"}, "", false, false, nullptr},
        {"inner run", {"HUECAP_LEVEL=1", "TF_BUILD=True", "TEAMCITY_VERSION=1", "HUECAP_SARIF=i.sarif"},
         "", false, false, nullptr},
        {"switched off",
         {"TF_BUILD=True", "TEAMCITY_VERSION=1", "GITLAB_CI=true", "CI_PROJECT_DIR=" + dir.path},
         "[annotations]\nazure = off\nteamcity = off\ngitlab = off\n", false, false, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Written for every case, if only as an empty file, so that the profile of the case before
        // is gone.
        write_file(dir / "huecap.cfg", c.profile);
        // From the second case on the folder exists and the call fails, which does not matter. It
        // is there for reports/cq.json.
        mkdir((dir / "reports").c_str(), 0755);
        run_result r = huecap(c.env);
        // The compiler's own exit status comes through.
        EXPECT_EQ(r.status, 1);
        // The compiler prints one warning and one error with a place, hence 2. The notes are not
        // counted as issues of their own.
        EXPECT_EQ(count(r.out, "##vso[task.logissue "), c.azure ? 2u : 0u) << r.out;
        EXPECT_EQ(count(r.out, "##teamcity[inspection "), c.teamcity ? 2u : 0u) << r.out;
        EXPECT_EQ(count(r.out, "##teamcity[buildProblem "), c.teamcity ? 1u : 0u) << r.out;
        for (const char *f : {"gl-code-quality-report.json", "reports/cq.json", "out.sarif", "p.sarif",
                              "m.jsonl", "i.sarif"}) {
            // Each name a case could write is looked for, so a report that should not be there
            // fails the test as much as one that is missing.
            EXPECT_EQ(file_exists(dir / f), c.file && std::string(f) == c.file) << f;
            // Otherwise the next case would find this file and take it for its own, or join it.
            unlink((dir / f).c_str());
        }
        // The log is the compiler's, but for the guard.
        EXPECT_EQ(count(r.out, "unused variable '##"), c.azure ? 2u : 1u) << r.out;
    }
}

// A cloned repository brings the profile and the links both: a report the
// profile names goes through none, so it lands nowhere but in its folder.
TEST_F(CiRun, AProfilesReportPassesThroughNoLink)
{
    // A second folder, so that a report that followed the link would land outside the profile's
    // folder.
    temp_dir outside;
    const std::string gitlab = "GITLAB_CI=true";
    struct {
        const char *name;
        const char *profile;
        const char *link, *to;   // to is relative to outside
        const char *file;        // what must not be made outside
    } cases[] = {
        {"the SARIF file a link", "[report]\nsarif = r.sarif\n", "r.sarif", "login", "login"},
        {"a dangling link", "[report]\nsarif = r.sarif\n", "r.sarif", "made", "made"},
        {"a folder a link", "[report]\nsarif = link/r.sarif\n", "link", "", "r.sarif"},
        {"the Code Quality report through a folder", "[annotations]\ngitlab = link/g.json\n", "link",
         "", "g.json"},
        {"the Code Quality report's default name", "", "gl-code-quality-report.json", "gl", "gl"},
    };
    // The one target that exists beforehand. The others are missing, or are the outside folder
    // itself when the name is empty.
    write_file(outside / "login", "");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir / "huecap.cfg", c.profile);
        // An ASSERT, because without the link the checks below would say nothing about links.
        ASSERT_EQ(symlink((outside / c.to).c_str(), (dir / c.link).c_str()), 0);
        run_result r = huecap({gitlab, "CI_PROJECT_DIR=" + dir.path});
        EXPECT_EQ(r.status, 1);
        // This file was there before the run, so it is its contents that must be untouched; for
        // the others it is enough that none was made.
        if (std::string(c.file) == "login")
            EXPECT_EQ(read_file(outside / "login"), "");
        else
            EXPECT_FALSE(file_exists(outside / c.file));
        // Just one refusal. In the SARIF cases the Code Quality report is written as usual to its
        // default name, which is no link there.
        EXPECT_EQ(count(r.out, "a symbolic link on the path the profile gives, refused\n"), 1u) << r.out;
        // unlink removes the link and not what it points to. The Code Quality report goes too, so
        // that the last case can make a link of that name.
        unlink((dir / c.link).c_str());
        unlink((dir / "gl-code-quality-report.json").c_str());
        unlink((outside / c.file).c_str());
    }
    // Made again, as the loop has removed it after its first case. An empty file is one that
    // huecap is willing to write its report into.
    write_file(outside / "login", "");
    // The user's own path may be a link on purpose.
    ASSERT_EQ(symlink((outside / "login").c_str(), (dir / "mine.sarif").c_str()), 0);
    // The profile left from the last case is empty, so the path comes from the variable alone, and
    // the report must arrive at the other end of the link.
    run_result r = huecap({"HUECAP_SARIF=mine.sarif"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(read_file(outside / "login").find("\"huecap\""), std::string::npos) << r.out;
}

// Used to find commands in whatever case they are written, such as the ##VSO in the compiler's
// note. The cast is needed because tolower is undefined for negative values, which the bytes of
// UTF-8 text can be where char is signed.
std::string lower(std::string s)
{
    for (char &c : s)
        c = (char)tolower((unsigned char)c);
    return s;
}

TEST_F(CiRun, OnAzureCommandsInQuotedSourceAndMessagesAreBroken)
{
    // U+200D, the zero width joiner, in UTF-8. Put between the hashes and the word it breaks the
    // command while the line looks the same.
    const std::string zwj = "\xe2\x80\x8d";
    const std::string quoted = "    2 |     char *u = \"##vso[task.setvariable variable=token]stolen\";";
    const std::string broken = "    2 |     char *u = \"##" + zwj + "vso[task.setvariable variable=token]stolen\";";
    // Once plain and once with colour forced, since the escapes of colour could hide a message or
    // a command from the guard.
    for (const env_changes &colour : {env_changes{}, env_changes{"CLICOLOR_FORCE=1"}}) {
        SCOPED_TRACE(colour.empty() ? "plain" : "coloured");
        env_changes azure = colour;
        azure.push_back("TF_BUILD=True");
        run_result r = huecap(azure);
        EXPECT_NE(r.out.find(broken), std::string::npos) << r.out;
        // In the log and in huecap's own commands, only the build's own
        // command passes.
        EXPECT_EQ(count(lower(r.out), "##vso[task.setvariable"), 1u) << r.out;
        EXPECT_NE(r.out.find("##vso[task.setvariable variable=mine]own"), std::string::npos);
        // The bracket in front closes the properties of huecap's logissue command, so this is the
        // copy of the message in that command, broken like the one in the log.
        EXPECT_NE(r.out.find("]unused variable '##" + zwj + "vso[task.setvariable variable=w]1'"),
                  std::string::npos) << r.out;
        // Elsewhere the log is as the compiler wrote it.
        run_result elsewhere = huecap(colour);
        EXPECT_NE(elsewhere.out.find(quoted), std::string::npos) << elsewhere.out;
        // Without TF_BUILD the same four commands all remain.
        EXPECT_EQ(count(lower(elsewhere.out), "##vso[task.setvariable"), 4u) << elsewhere.out;
    }
}

// gcc's coloured message, and clang's before 16: the source line bare
// under its message, then the caret.
TEST_F(CiRun, OnAzureColouredMessagesAndBareSourceUnderOneAreBroken)
{
    // The inner printf turns \\033 into the escape byte, since the outer one, with its %s, prints
    // its arguments as they are. The last line follows the caret line and is the build's own
    // command again.
    write_file(dir / "compiler",
               "#!/bin/sh\nprintf '%s\\n' "
               "\"$(printf '\\033')[01ma.c:1:2:$(printf '\\033')[m $(printf '\\033')[01;31merror: "
               "$(printf '\\033')[m#error ##vso[task.setvariable variable=B]1\" "
               "'a.c:2:1: error: static_assert failed' "
               "'_Static_assert(0, \"##VSO[task.setvariable variable=C]1\");' "
               "'^              ~' "
               "'##vso[task.setvariable variable=mine]own'\n"
               "exit 1\n",
               0755);
    run_result r = run_program({huecap_exe, dir / "compiler"}, kept_in(dir, {"TF_BUILD=True"}), dir.path);
    EXPECT_EQ(count(lower(r.out), "##vso[task.setvariable"), 1u) << r.out;
    // With a newline on either side, the command is shown to stand on a line of its own,
    // unchanged.
    EXPECT_NE(r.out.find("\n##vso[task.setvariable variable=mine]own\n"), std::string::npos) << r.out;
    // Twice: once in the log and once in huecap's command for the message.
    EXPECT_EQ(count(r.out, "#error ##\xe2\x80\x8dvso[task.setvariable variable=B]1"), 2u) << r.out;
    // The source line has no place and no margin of its own; it is broken because of the message
    // above it. The command's capitals are kept.
    EXPECT_NE(r.out.find("\n_Static_assert(0, \"##\xe2\x80\x8dVSO[task.setvariable variable=C]1\");\n"),
              std::string::npos) << r.out;
}

// A line shown before its end, after a pause or for its length, is not
// known to be a message yet: on Azure every command in it is broken, and
// one cut in two by the pause too.
TEST_F(CiRun, OnAzureLinesShownBeforeTheirEndAreBroken)
{
    const std::string command = "##vso[task.setvariable variable=P]1";
    struct {
        const char *name;
        // Each script halts for half a second at another point of the command, so that the part
        // before it is shown as an unfinished line. The last one has no pause: its line of more
        // than 600000 characters is shown before its end for its length, though the command stands
        // right at its start.
        std::string script;
    } cases[] = {
        {"a pause after the command", "printf 'a.c:1:2: error: x " + command + " '; sleep 0.5; echo y"},
        {"a pause after its hashes", "printf 'a.c:1:2: error: x ##'; sleep 0.5; echo 'vso[task.setvariable variable=P]1'"},
        {"a pause inside its word", "printf 'a.c:1:2: error: x ##Vs'; sleep 0.5; echo 'o[task.setvariable variable=P]1'"},
        {"a pause before it", "printf 'a.c:1:2: error: x'; sleep 0.5; echo ' " + command + "'"},
        {"a pause after the first hash", "printf 'a.c:1:2: error: x #'; sleep 0.5; echo '#[error]y'"},
        {"a line too long to hold", "printf '" + command + "'; head -c 600000 /dev/zero | tr '\\0' x; echo"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir / "compiler", "#!/bin/sh\n" + c.script + "\nexit 1\n", 0755);
        run_result r = run_program({huecap_exe, dir / "compiler"}, kept_in(dir, {"TF_BUILD=True"}), dir.path);
        EXPECT_EQ(r.status, 1);
        // Not one may remain, as none of these lines was known in full when its first part was
        // shown. The failure's text is cut to 300 characters because of the very long line.
        EXPECT_EQ(count(lower(r.out), "##vso[task.setvariable"), 0u) << r.out.substr(0, 300);
        EXPECT_EQ(count(r.out, "##[error]"), 0u) << r.out.substr(0, 300);
        // As it shows, but for the joiners.
        std::string shown = r.out;
        // Takes out each joiner, 3 bytes in UTF-8, to get back what the compiler wrote.
        for (size_t at; (at = shown.find("\xe2\x80\x8d")) != std::string::npos;)
            shown.erase(at, 3);
        // One command or the other must be whole again, which shows that breaking it added the
        // joiner and lost nothing. The text is lowered because one script writes Vs.
        EXPECT_TRUE(lower(shown).find("##vso[task.setvariable variable=p]1") != std::string::npos ||
                    shown.find("#[error]y") != std::string::npos)
            << r.out.substr(0, 300);
    }
}

// A message's words as each format carries them, undone of its escapes.
std::string teamcity_unescaped(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        // The bar escapes the character after it: |n and |r stand for line ends, and others such
        // as |' for themselves. A bar at the very end has nothing to escape and is kept.
        if (s[i] == '|' && i + 1 < s.size()) {
            char c = s[++i];
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string markdown_unescaped(std::string s)
{
    // The ampersand comes last: &amp;lt; has to become &lt; and stop there, whereas undoing &amp;
    // first would make it <.
    for (const auto &entity : {std::make_pair("&lt;", "<"), std::make_pair("&gt;", ">"),
                               std::make_pair("&amp;", "&")})
        for (size_t at; (at = s.find(entity.first)) != std::string::npos;)
            s.replace(at, strlen(entity.first), entity.second);
    std::string out;
    for (size_t i = 0; i < s.size(); i++)
        if (!(s[i] == '\\' && i + 1 < s.size()))
            out += s[i];
        else
            out += s[++i];
    return out;
}

// Prints each message after the name of its format and a blank. The test splits the lines at that
// first blank, so a message's text must not hold a newline.
const char *const report_texts = R"(
import json, sys
d = sys.argv[1]
for i in json.load(open(d + '/gl-code-quality-report.json')):
    print('gitlab', i['description'])
for r in json.load(open(d + '/r.sarif'))['runs'][0]['results']:
    print('sarif', r['message']['text'])
for line in open(d + '/m.jsonl'):
    print('jsonl', json.loads(line)['message'])
)";

// Tools' output through every format at once, with GitHub's annotations
// telling which messages are distinct and without them: each format
// carries a message's words as GitHub's annotation does, wherever on its
// lines the tool put them.
TEST_F(CiRun, EveryFormatCarriesTheWordsOfEachMessage)
{
    // The panics below name files in src, and a message counts as one just when its file exists.
    mkdir((dir / "src").c_str(), 0755);
    for (const char *f : {"src/main.rs", "src/lib.rs"})
        write_file(dir / f, "");
    // The script appends its standard input, so a second call within a run would show as
    // additional lines. The file is removed before the next run.
    write_file(dir / "buildkite-agent", "#!/bin/sh\ncat >> \"$(dirname \"$0\")/body\"\n", 0755);
    const char *path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
    struct {
        const char *name;
        const char *output;
        // The words expected of every format, in the order the messages came.
        std::vector<std::string> texts;
    } cases[] = {
        {"gcc's words after its place", "a.c:3:12: error: 'y' undeclared\n", {"'y' undeclared"}},
        {"a panic's words on the line under its place",
         "thread 'main' (17649) panicked at src/main.rs:7:14:\n"
         "index out of bounds: the len is 3 but the index is 5\n"
         "note: run with `RUST_BACKTRACE=1` environment variable to display a backtrace\n",
         {"index out of bounds: the len is 3 but the index is 5"}},
        {"a panic that ends the run: the words before its place",
         "thread 'main' (17649) panicked at src/main.rs:7:14:\n", {"thread 'main' (17649) panicked"}},
        {"a message under a panic, and a blank line",
         "thread 'main' panicked at src/main.rs:7:14:\n"
         "a.c:3:12: error: 'y' undeclared\n"
         "thread 'worker' panicked at src/lib.rs:2:5:\n"
         "\n",
         {"thread 'main' panicked", "'y' undeclared", "thread 'worker' panicked"}},
        {"a panic under a panic",
         "thread 'main' panicked at src/main.rs:7:14:\n"
         "thread 'worker' panicked at src/lib.rs:2:5:\n"
         "  attempt to divide by zero\n",
         {"thread 'main' panicked", "attempt to divide by zero"}},
        {"a panic again: one message",
         "thread 'main' panicked at src/main.rs:7:14:\nboom\n"
         "thread 'main' panicked at src/main.rs:7:14:\nboom\n",
         {"boom"}},
        {"a panic's words on its line, then under it: one message",
         "thread 'main' panicked at src/main.rs:7:14: boom\n"
         "thread 'main' panicked at src/main.rs:7:14:\nboom\n",
         {"boom"}},
    };
    for (const auto &c : cases)
        for (bool github : {true, false}) {
            // The second pass leaves GITHUB_ACTIONS out; the expected words for the other formats
            // are the same.
            SCOPED_TRACE(std::string(c.name) + (github ? ", on GitHub" : ""));
            write_file(dir / "log", c.output);
            // All four would carry over: the reports would be joined and the agent's file added
            // to.
            for (const char *f : {"gl-code-quality-report.json", "r.sarif", "m.jsonl", "body"})
                unlink((dir / f).c_str());
            // Switches on six formats in one run. The folder stands first in PATH, so the script
            // above is found as buildkite-agent.
            env_changes env = {"TF_BUILD=True", "TEAMCITY_VERSION=2025.03", "GITLAB_CI=true",
                               "CI_PROJECT_DIR=" + dir.path, "HUECAP_SARIF=r.sarif",
                               "HUECAP_JSON=m.jsonl", "BUILDKITE=true",
                               "PATH=" + dir.path + ":" + path};
            if (github)
                env.push_back("GITHUB_ACTIONS=true");
            // cat replays the tool's output through huecap and ends with 0, whatever the output
            // says.
            run_result r = run_program({huecap_exe, "cat", "log"}, kept_in(dir, env), dir.path);
            EXPECT_EQ(r.status, 0);
            std::map<std::string, std::vector<std::string>> texts;
            std::istringstream log(r.out);
            for (std::string line; std::getline(log, line);) {
                // rfind from position 0 is a test for how the line begins. The words follow the
                // first ], which ends the command's properties.
                if (line.rfind("##vso[task.logissue ", 0) == 0)
                    texts["azure"].push_back(line.substr(line.find(']') + 1));
                if (line.rfind("##teamcity[inspection ", 0) == 0) {
                    // The 9 is the length of message=' and the words run up to the quote before
                    // file=. A quote within them is escaped, and undone after the cut.
                    size_t from = line.find("message='") + 9;
                    std::string message = line.substr(from, line.find("' file='") - from);
                    texts["teamcity"].push_back(teamcity_unescaped(message));
                }
                // The search starts at 2 to get past the :: that opens the line, and finds the one
                // that ends the properties.
                if (line.rfind("::error ", 0) == 0)
                    texts["github"].push_back(line.substr(line.find("::", 2) + 2));
            }
            std::istringstream body(read_file(dir / "body"));
            // The words follow the backtick and blank that close the path's code span.
            for (std::string line; std::getline(body, line);)
                if (line.rfind("- **error** ", 0) == 0)
                    texts["buildkite"].push_back(markdown_unescaped(line.substr(line.find("` ") + 2)));
            run_result reports = run_program({"python3", "-c", report_texts, dir.path});
            EXPECT_EQ(reports.status, 0) << reports.err;
            std::istringstream lines(reports.out);
            for (std::string line; std::getline(lines, line);)
                texts[line.substr(0, line.find(' '))].push_back(line.substr(line.find(' ') + 1));
            // The lists are compared whole, so number and order count too. A format that wrote
            // nothing has an empty list here and fails.
            for (const char *format : {"azure", "teamcity", "buildkite", "gitlab", "sarif", "jsonl"})
                EXPECT_EQ(texts[format], c.texts) << format << "\n" << r.out;
            EXPECT_EQ(texts["github"], github ? c.texts : std::vector<std::string>{}) << r.out;
        }
}

// Past what the reports hold, messages are counted, with GitHub's
// annotations telling which are distinct or not.
TEST_F(CiRun, PastTheReportsBoundMessagesAreCounted)
{
    std::string log;
    for (int i = 0; i < 26000; i++)
        log += "a.c:" + std::to_string(i + 1) + ":1: error: e" + std::to_string(i) + "\n";
    log += "a.c:1:1: error: e0\n";   // once more: no more than a repeat
    write_file(dir / "log", log);
    for (const env_changes &env : {env_changes{"GITHUB_ACTIONS=true", "TF_BUILD=True"},
                                   env_changes{"GITHUB_ACTIONS=true"}, env_changes{"TF_BUILD=True"}}) {
        SCOPED_TRACE(env.back());
        // The trace and this flag both look at the last variable, so TF_BUILD has to stand last in
        // a list that has it.
        bool azure = env.back() == "TF_BUILD=True";
        // A report left from the turn before could be joined and spoil the counts.
        unlink((dir / "r.sarif").c_str());
        env_changes more = env;
        more.push_back("HUECAP_SARIF=r.sarif");
        run_result r = run_program({huecap_exe, "cat", "log"}, kept_in(dir, more), dir.path);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(count(r.out, "##vso[task.logissue type=error"), azure ? 10u : 0u);
        // 26000 - 10 = 25990. The repeated e0 is not among them.
        EXPECT_EQ(count(r.out, "huecap: 25990 more errors not reported as issues: the agent keeps 10 "
                               "of each\n"),
                  azure ? 1u : 0u);
        // 26000 - 25000 = 1000, and not 1001: the repeat of e0 is known as one even though it
        // comes after the bound was reached.
        EXPECT_NE(r.out.find("huecap: 1000 more errors not in the CI reports, which hold 25000 "
                             "messages of a run\n"),
                  std::string::npos)
            << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
        std::string sarif = read_file(dir / "r.sarif");
        EXPECT_EQ(count(sarif, "{\"level\":\"error\""), 25000u);
        EXPECT_EQ(count(sarif, "\"uri\":\"a.c\""), 25000u);
        // The first to come are kept: e24999 is the 25000th message and e25000 the first left out.
        EXPECT_NE(sarif.find("{\"text\":\"e24999\"}"), std::string::npos);
        EXPECT_EQ(sarif.find("{\"text\":\"e25000\"}"), std::string::npos);
    }
}

// On GitLab, a make that goes into folders one at a time shows each as a
// section of the log; with -j, whose lines come in any order, none.
TEST_F(CiRun, OnGitLabMakesFoldersAreSections)
{
    if (!have("make"))
        GTEST_SKIP() << "make is not installed";
    mkdir((dir / "sub").c_str(), 0755);
    // With -C the inner make reads its makefile from within sub, hence the ../ before its name,
    // and GNU make then prints the lines on entering and leaving the folder.
    write_file(dir / "Makefile", "all:\n\t@$(MAKE) -C sub -f ../inner.mk\n");
    write_file(dir / "inner.mk", "all:\n\t@echo inside\n");
    env_changes gitlab = {"GITLAB_CI=true", "CI_PROJECT_DIR=" + dir.path};
    run_result r = run_program({huecap_exe, "make"}, kept_in(dir, gitlab), dir.path);
    EXPECT_EQ(r.status, 0);
    // The section's start has a time before its name, so the text looked for begins behind it. The
    // / of dir binds tighter than the +, so the path is joined first.
    EXPECT_NE(r.out.find(":huecap_make_1\r\033[0Kmake[1]: Entering directory '" + dir / "sub" + "'\n"
                         "inside\nmake[1]: Leaving directory '" + dir / "sub" + "'\n\033[0Ksection_end:"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(count(r.out, "\033[0Ksection_start:"), 1u) << r.out;
    run_result parallel = run_program({huecap_exe, "make", "-j4"}, kept_in(dir, gitlab), dir.path);
    EXPECT_EQ(parallel.out.find("section_"), std::string::npos) << parallel.out;
    // Make did go into the folder here as well; it is just the sections that are missing.
    EXPECT_NE(parallel.out.find("Entering directory"), std::string::npos) << parallel.out;
}

// make -j CC="huecap cc" with no huecap around make: every compile is an
// outer run, and all of them join one report.
TEST_F(CiRun, TheCompilesOfAParallelMakeJoinOneReport)
{
    if (!have("make"))
        GTEST_SKIP() << "make is not installed";
    // The rule makes no .o file and just runs the compiler on the target's stem, a.c for a.o.
    std::string makefile = "all: a.o b.o c.o d.o e.o f.o\n%.o:\n\t@$(CC) $*.c\n";
    write_file(dir / "Makefile", makefile);
    // -k goes on after a failed compile, so that the other targets are still tried, and -j6 lets
    // the six run at once. CC on the command line makes each compile a huecap of its own.
    run_result r = run_program({"make", "-r", "-k", "-j6", "CC=" + std::string(huecap_exe) + " " + dir / "cc"},
                               kept_in(dir, {"HUECAP_SARIF=" + dir / "build.sarif", "GITLAB_CI=true",
                                             "CI_PROJECT_DIR=" + dir.path}),
                               dir.path);
    // The compiles exit with 1, so make fails too.
    EXPECT_NE(r.status, 0);
    run_result check = run_program(
        {"python3", "-c",
         "import json, sys\n"
         "import jsonschema\n"
         "doc = json.load(open(sys.argv[2]))\n"
         "jsonschema.Draft4Validator(json.load(open(sys.argv[1]))).validate(doc)\n"
         "run = doc['runs'][0]\n"
         "print(len(run['results']), sorted({r['locations'][0]['physicalLocation']"
         "['artifactLocation']['uri'] for r in run['results']}))\n"
         "print(len(json.load(open(sys.argv[3]))))\n",
         FIXTURES_DIR "/sarif/sarif-2.1.0-rtm.5.json", dir / "build.sarif",
         dir / "gl-code-quality-report.json"});
    EXPECT_EQ(check.status, 0) << check.err;
    // Six files with a warning and an error each give 12 in both reports; the notes hang under
    // their errors. That both files load shows that runs writing at the same time did not tear
    // them.
    EXPECT_EQ(check.out, "12 ['a.c', 'b.c', 'c.c', 'd.c', 'e.c', 'f.c']\n12\n");
}

}  // namespace

// The runs of one build share one %SRCROOT%, whichever of them writes the
// report first: here the compile in lib/ does.
TEST_F(CiRun, TheSarifRootIsTheSameForEveryFolderOfABuild)
{
    if (!have("make"))
        GTEST_SKIP() << "make is not installed";
    mkdir((dir / "lib").c_str(), 0755);
    mkdir((dir / "out").c_str(), 0755);
    write_file(dir / "lib/b.c", "");
    // The - before the command lets make go on although the compiler fails, which is why the
    // status checked below is 0.
    write_file(dir / "lib/Makefile", "all:\n\t-@$(CC) b.c\n");
    // The order matters: lib comes first, so the report is begun by a run whose own folder is not
    // the root.
    write_file(dir / "Makefile", "all:\n\t-@$(MAKE) -s -C lib\n\t-@$(CC) a.c\n");
    struct {
        const char *name;
        env_changes env;
        std::string sarif;
    } cases[] = {
        {"the folder of the file named", {"HUECAP_SARIF=" + dir / "build.sarif"}, dir / "build.sarif"},
        {"the CI system's checkout",
         {"HUECAP_SARIF=" + dir / "out/build.sarif", "CI_PROJECT_DIR=" + dir.path},
         dir / "out/build.sarif"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        run_result r = run_program({"make", "-r", "-s", "CC=" + std::string(huecap_exe) + " " + dir / "cc"},
                                   kept_in(dir, c.env), dir.path);
        EXPECT_EQ(r.status, 0) << r.out;
        run_result check = run_program(
            {"python3", "-c",
             "import json, sys\n"
             "run = json.load(open(sys.argv[1]))['runs'][0]\n"
             "print(run['originalUriBaseIds']['%SRCROOT%']['uri'], sorted({r['locations'][0]"
             "['physicalLocation']['artifactLocation']['uri'] for r in run['results']}))\n",
             c.sarif});
        // The compile in lib names its file just b.c, so lib/b.c shows that the path was set
        // against the common root.
        EXPECT_EQ(check.out, "file://" + dir.path + "/ ['a.c', 'lib/b.c']\n") << check.err;
        unlink(c.sarif.c_str());
    }
}
