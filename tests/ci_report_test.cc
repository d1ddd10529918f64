// The CI formats fed as the replay feeds them: distinct messages, their
// notes, runs of one build joining one report, and the bound on memory.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ci_formats.h"
#include "support.h"

namespace {

// Feeds hand-made messages to the ci_formats functions and checks what they put into the log and
// into the SARIF, Code Quality and JSON lines files. Most tests fill a ci_settings, often through
// reports_in, and hand it with a list of messages to run, which takes them from open through end
// to close and returns the log. Reports are then read back by python scripts that print their
// facts line by line, or are compared byte for byte. Settings and messages hold bare pointers, so
// the strings behind them must live until the run has closed.
const char *const schema = FIXTURES_DIR "/sarif/sarif-2.1.0-rtm.5.json";

// The ci_text points at the caller's bytes and copies nothing. An empty string gives length 0,
// which is how the tests say that a message has no code.
ci_text t(const char *s)
{
    return ci_text{s, strlen(s)};
}

ci_message message(line_kind kind, const char *path, unsigned long line, unsigned long column,
                   const char *code, const char *text)
{
    return ci_message{kind, t(path), line, column, t(code), t(text), t("gcc"), 0};
}

// One run: messages in, what it writes into the log out.
std::string run(const ci_settings &settings, const std::vector<ci_message> &messages, int status = 1)
{
    ci_formats_t f;
    // The formats get the address of the settings, so these must stay in place until close; the
    // reference from the caller sees to that.
    ci_formats_open(&f, &settings);
    out_buffer log = {};
    for (const ci_message &m : messages)
        ci_formats_message(&f, &m, &log);
    // The status decides more than the files: with TeamCity on, a failed build gets a buildProblem
    // line and one with status 0 gets none. The default of 1 makes a run a failed build unless the
    // test says otherwise.
    ci_formats_end(&f, status, &log);
    ci_formats_close(&f);
    // When nothing was written the buffer may have no bytes at all, and a std::string must not be
    // built from a null pointer. The copy has to be made before out_free.
    std::string s = log.bytes ? std::string(log.bytes, log.length) : "";
    out_free(&log);
    return s;
}

ci_settings reports_in(const temp_dir &dir, const char *build = "job-7")
{
    // The settings hold char pointers, so the paths must outlive this call, hence static. The next
    // call assigns the same three strings anew: settings from an earlier call may not be used
    // after it, unless both name the same folder.
    static std::string gitlab, sarif, jsonl;
    gitlab = dir / "gl-code-quality-report.json";
    sarif = dir / "huecap.sarif";
    jsonl = dir / "messages.jsonl";
    ci_settings s = {};
    s.gitlab_report = gitlab.c_str();
    s.project_dir = "/w";
    s.sarif = sarif.c_str();
    s.jsonl = jsonl.c_str();
    s.base = "/w";
    s.build = build;
    s.version = "1.2";
    return s;
}

// What python's json and jsonschema say of the reports.
std::string python(const std::string &script, const std::vector<std::string> &args)
{
    // After -c and the script, python gives the arguments as sys.argv[1] onwards.
    std::vector<std::string> argv = {"python3", "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    run_result r = run_program(argv);
    // A script that raises, on bad JSON or on a failed validation, ends with a status other than
    // 0, and its traceback becomes the failure's text. An ASSERT cannot stand here, as it returns
    // no value from a function that must return one.
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// Takes the schema first and the report second, and validates before it prints. The first line
// holds the root, the tool and the rule ids; then comes a line for each result, and last the
// tool's notifications. Fields read with get print as None when the report leaves them out, so the
// expected text can tell an absent field from an empty one.
const char *const sarif_facts = R"(
import json, sys
import jsonschema
doc = json.load(open(sys.argv[2]))
jsonschema.Draft4Validator(json.load(open(sys.argv[1]))).validate(doc)
run = doc['runs'][0]
print(run['originalUriBaseIds']['%SRCROOT%']['uri'], run['tool']['driver']['name'],
      [r['id'] for r in run['tool']['driver']['rules']])
for r in run['results']:
    loc = r['locations'][0]['physicalLocation']
    print(r['level'], r.get('ruleId'), loc['artifactLocation']['uri'],
          loc['artifactLocation'].get('uriBaseId'), loc.get('region'), r['message']['text'],
          [(n['message']['text'], n['physicalLocation']['artifactLocation']['uri'])
           for n in r.get('relatedLocations', [])])
for n in run['invocations'][0].get('toolExecutionNotifications', []):
    print(n['message']['text'])
)";

// Of the fingerprint just the length is printed, so the tests hold it to 32 characters and leave
// its value open.
const char *const gitlab_facts = R"(
import json, sys
for i in json.load(open(sys.argv[1])):
    print(i['severity'], i['check_name'], i['location']['path'], i['location']['lines']['begin'],
          i['description'], len(i['fingerprint']))
)";

TEST(CiReports, RunsOfOneBuildJoinOneReport)
{
    temp_dir dir;
    ci_settings s = reports_in(dir);
    // The first run: a message with its note, the same again (told once),
    // a hostile text, and a file outside the base.
    run(s, {message(LINE_WARNING, "/w/src/a.c", 3, 9, "-Wunused-variable",
                    "unused variable 'u' [-Wunused-variable]"),
            message(LINE_NOTE, "/w/src/a.h", 1, 2, "", "declared here"),
            message(LINE_WARNING, "/w/src/a.c", 3, 9, "-Wunused-variable",
                    "unused variable 'u' [-Wunused-variable]"),
            message(LINE_NOTE, "/w/src/a.h", 1, 2, "", "declared here"),
            message(LINE_ERROR, "/w/we ird%\"]/b.c", 0, 0, "", "quote \" nul \x1b esc \xff")});
    // A second run of the build, from another folder and with another base.
    ci_settings second = s;
    second.base = "/w/lib";
    run(second, {message(LINE_ERROR, "/usr/include/x.h", 12, 1, "C4101", "outside"),
                 message(LINE_ERROR, "/w/lib/c.rs", 4, 23, "E0425", "cannot find value `z`")});

    // Seven messages became four results: the repeated warning is dropped with its note, and the
    // first note hangs under its warning. The second run's codes join the rule list after the
    // first's. Paths are URIs here, so space, %, \" and ] turn into %20, %25, %22 and %5D, and the
    // byte \xff, which is not UTF-8, turns into U+FFFD.
    EXPECT_EQ(python(sarif_facts, {schema, s.sarif}),
              "file:///w/ huecap ['-Wunused-variable', 'C4101', 'E0425']\n"
              "warning -Wunused-variable src/a.c %SRCROOT% {'startLine': 3, 'startColumn': 9} "
              "unused variable 'u' [-Wunused-variable] [('declared here', 'src/a.h')]\n"
              "error None we%20ird%25%22%5D/b.c %SRCROOT% None quote \" nul \x1b esc \xef\xbf\xbd []\n"
              "error C4101 file:///usr/include/x.h None {'startLine': 12, 'startColumn': 1} outside []\n"
              "error E0425 lib/c.rs %SRCROOT% {'startLine': 4, 'startColumn': 23} cannot find value "
              "`z` []\n");
    // Here the path is plain text and keeps its % and quote. A message without a code takes its
    // severity, error, as check_name, and one outside the base keeps its full path.
    EXPECT_EQ(python(gitlab_facts, {s.gitlab_report}),
              "minor -Wunused-variable src/a.c 3 unused variable 'u' [-Wunused-variable] 32\n"
              "major error we ird%\"]/b.c 1 quote \" nul \x1b esc \xef\xbf\xbd 32\n"
              "major C4101 /usr/include/x.h 12 outside 32\n"
              "major E0425 lib/c.rs 4 cannot find value `z` 32\n");
    // Paths stay as the message gave them, not cut to the base. This comparison is byte for byte,
    // so the order of the keys counts, and so does leaving out code and range where there are
    // none.
    EXPECT_EQ(read_file(s.jsonl),
              "{\"message\":\"unused variable 'u' [-Wunused-variable]\",\"location\":{\"path\":"
              "\"/w/src/a.c\",\"range\":{\"start\":{\"line\":3,\"column\":9}}},\"severity\":\"WARNING\","
              "\"code\":{\"value\":\"-Wunused-variable\"},\"source\":{\"name\":\"gcc\"},"
              "\"related_locations\":[{\"message\":\"declared here\",\"location\":{\"path\":"
              "\"/w/src/a.h\",\"range\":{\"start\":{\"line\":1,\"column\":2}}}}]}\n"
              "{\"message\":\"quote \\\" nul \\u001b esc \xef\xbf\xbd\",\"location\":{\"path\":"
              "\"/w/we ird%\\\"]/b.c\"},\"severity\":\"ERROR\",\"source\":{\"name\":\"gcc\"}}\n"
              "{\"message\":\"outside\",\"location\":{\"path\":\"/usr/include/x.h\",\"range\":{\"start\":"
              "{\"line\":12,\"column\":1}}},\"severity\":\"ERROR\",\"code\":{\"value\":\"C4101\"},"
              "\"source\":{\"name\":\"gcc\"}}\n"
              "{\"message\":\"cannot find value `z`\",\"location\":{\"path\":\"/w/lib/c.rs\",\"range\":"
              "{\"start\":{\"line\":4,\"column\":23}}},\"severity\":\"ERROR\",\"code\":{\"value\":"
              "\"E0425\"},\"source\":{\"name\":\"gcc\"}}\n");
}

TEST(CiReports, AReportOfAnotherBuildOrOfNoKnownFormIsWrittenAnew)
{
    struct {
        const char *name;
        // An empty old_sarif marks the case whose old reports are made by a real run; otherwise
        // both texts are written to the files as they stand.
        std::string old_sarif, old_gitlab;
    } cases[] = {
        {"another build", "", ""},   // written by a run of build "job-6" below
        {"cut short",
         "{\"$schema\":\"https://json.schemastore.org/sarif-2.1.0.json\",\"version\":\"2.1.0\","
         "\"runs\":[{\"results\":[\n{\"level\"",
         "[\n{\"description\":\"x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        ci_settings s = reports_in(dir, "job-6");
        if (c.old_sarif.empty())
            run(s, {message(LINE_ERROR, "/w/old.c", 1, 1, "", "old")});
        else {
            write_file(s.sarif, c.old_sarif);
            write_file(s.gitlab_report, c.old_gitlab);
        }
        // Same folder and so the same file names as above, with just the build changed.
        ci_settings now = reports_in(dir, "job-7");
        run(now, {message(LINE_ERROR, "/w/new.c", 2, 1, "", "new")});
        std::string facts = python(sarif_facts, {schema, now.sarif});
        // The text after the first newline skips the root and the rules. It is compared whole, so
        // a result left from the old report would fail the test.
        EXPECT_EQ(facts.substr(facts.find('\n') + 1),
                  "error None new.c %SRCROOT% {'startLine': 2, 'startColumn': 1} new []\n");
        // GitLab's report tells no build from another: it is joined but
        // for one of no known form.
        std::string issues = python(gitlab_facts, {now.gitlab_report});
        // In the first case the old issue may still be there, so the new one is merely looked for.
        // In the second the old bytes were not valid JSON, so that python could load the file at
        // all shows it was begun anew.
        EXPECT_NE(issues.find("new.c"), std::string::npos);
    }
}

// A path can come from a cloned repository's profile: a file that is no
// report of huecap's is never written over.
TEST(CiReports, AFileOfSomeoneElsesIsLeftAsItIs)
{
    // Some of these come close to huecap's own forms: its Code Quality report also opens with [
    // and a newline, and its JSON lines also begin with {\"message\":. A look at the first bytes
    // alone would take them for its own.
    for (const char *old : {"[1, 2]\n", "{}\n", "#!/bin/sh\n", "[\n1]\n", "precious\n",
                            "{\"message\":1}\n"}) {
        SCOPED_TRACE(old);
        temp_dir dir;
        ci_settings s = reports_in(dir);
        write_file(s.sarif, old);
        write_file(s.gitlab_report, old);
        write_file(s.jsonl, old);
        std::string log = run(s, {message(LINE_ERROR, "/w/a.c", 1, 1, "", "x")});
        EXPECT_EQ(read_file(s.sarif), old);
        EXPECT_EQ(read_file(s.gitlab_report), old);
        EXPECT_EQ(read_file(s.jsonl), old);
        // One refusal for each of the three files, in this fixed order. The message itself leaves
        // no trace in the log, since no format that writes there is on.
        EXPECT_EQ(log, "huecap: the JSON lines " + std::string(s.jsonl) +
                           " not written: the file is no report of huecap's, and is left as it is\n"
                           "huecap: the Code Quality report " + std::string(s.gitlab_report) +
                           " not written: the file is no report of huecap's, and is left as it is\n"
                           "huecap: the SARIF report " + std::string(s.sarif) +
                           " not written: the file is no report of huecap's, and is left as it is\n");
    }
}

TEST(CiReports, ARunWithNothingToSayStillLeavesAValidReport)
{
    temp_dir dir;
    ci_settings s = reports_in(dir);
    // No messages and status 0: the log must stay empty although the report files are made.
    EXPECT_EQ(run(s, {}, 0), "");
    EXPECT_EQ(python(sarif_facts, {schema, s.sarif}), "file:///w/ huecap []\n");
    EXPECT_EQ(python(gitlab_facts, {s.gitlab_report}), "");
    // The exact bytes matter, since a later run has to know this empty list as a report it may add
    // to.
    EXPECT_EQ(read_file(s.gitlab_report), "[\n]\n");
}

TEST(CiReports, AReportThatCannotBeWrittenIsNamed)
{
    temp_dir dir;
    // The folders are not made, so opening the file fails.
    std::string missing = dir / "no/such/folder/x";
    // On Linux this device opens like a file, but writes to it fail for lack of space. It tests
    // the path where the error comes after the open.
    const std::string full = "/dev/full";
    struct {
        const char *name;
        const char *what;
        // A reference to one of the two strings above, which outlive the loop, so the c_str() put
        // into the settings stays valid through the run.
        const std::string &path;
        const char *why;
    } cases[] = {
        {"sarif", "the SARIF report", missing, "No such file or directory"},
        {"sarif", "the SARIF report", full, "No space left on device"},
        {"gitlab", "the Code Quality report", full, "No space left on device"},
        {"jsonl", "the JSON lines", full, "No space left on device"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path + " as " + c.name);
        if (c.path == full && !file_exists(full))
            continue;
        ci_settings s = reports_in(dir);
        // With the other reports off, the log can be compared whole: one line, from the one file
        // under test.
        s.sarif = s.gitlab_report = s.jsonl = nullptr;
        // As a std::string the name is compared by its text and not by its address. The
        // conditional below yields the settings field itself, so the assignment goes into the one
        // chosen.
        std::string name = c.name;
        (name == "sarif" ? s.sarif : name == "gitlab" ? s.gitlab_report : s.jsonl) = c.path.c_str();
        std::string log = run(s, {message(LINE_ERROR, "/w/a.c", 1, 1, "", "x")});
        EXPECT_EQ(log, "huecap: " + std::string(c.what) + " " + c.path + " not written: " + c.why + "\n");
    }
}

TEST(CiReports, TheLogGetsAzureAndTeamCityLines)
{
    ci_settings s = {};
    s.azure = 1;
    s.teamcity = 1;
    s.base = "/w";
    s.build = "b";
    s.version = "1.2";
    std::vector<ci_message> messages;
    std::vector<std::string> texts;
    // The messages will point into these strings, so the vector is filled before a pointer is
    // taken. A push_back that grew it would move the strings, and short ones keep their characters
    // inside the object that moves.
    for (int i = 0; i < 12; i++)
        texts.push_back("w" + std::to_string(i));
    for (int i = 0; i < 12; i++)
        messages.push_back(message(LINE_WARNING, "/w/a.c", (unsigned long)i + 1, 0,
                                   "-Wunused", texts[(size_t)i].c_str()));
    // The errors are fed last, so that finding them first in Azure's lines shows they were put in
    // order.
    messages.push_back(message(LINE_ERROR, "/w/b.c", 5, 2, "", "first"));
    messages.push_back(message(LINE_ERROR, "/w/b.c", 6, 2, "", "second"));
    std::string log = run(s, messages);
    // TeamCity's: a type once, an inspection each, as they come; then
    // Azure's commands, errors first, and the problem of the failed build.
    size_t types = 0, inspections = 0;
    // The blank that ends the searched text matters most in the next loop: without it, the search
    // for an inspection would also find each inspectionType.
    for (size_t at = 0; (at = log.find("##teamcity[inspectionType ", at)) != std::string::npos; at++)
        types++;
    for (size_t at = 0; (at = log.find("##teamcity[inspection ", at)) != std::string::npos; at++)
        inspections++;
    // Two types: one for the code -Wunused, one for the errors without a code. The 14 inspections
    // are the 12 warnings and 2 errors.
    EXPECT_EQ(types, 2u);
    EXPECT_EQ(inspections, 14u);
    size_t azure = log.find("##vso[");
    // An ASSERT, since substr from npos would throw.
    ASSERT_NE(azure, std::string::npos);
    // Ten of the twelve warnings become issues, w0 to w9, and the last line counts the 2 others. A
    // column of 0 and an empty code are left out of the command.
    EXPECT_EQ(log.substr(azure, log.find("##teamcity[buildProblem") - azure),
              "##vso[task.logissue type=error;sourcepath=/w/b.c;linenumber=5;columnnumber=2;]first\n"
              "##vso[task.logissue type=error;sourcepath=/w/b.c;linenumber=6;columnnumber=2;]second\n"
              "##vso[task.logissue type=warning;sourcepath=/w/a.c;linenumber=1;code=-Wunused;]w0\n"
              "##vso[task.logissue type=warning;sourcepath=/w/a.c;linenumber=2;code=-Wunused;]w1\n"
              "##vso[task.logissue type=warning;sourcepath=/w/a.c;linenumber=3;code=-Wunused;]w2\n"
              "##vso[task.logissue type=warning;sourcepath=/w/a.c;linenumber=4;code=-Wunused;]w3\n"
              "##vso[task.logissue type=warning;sourcepath=/w/a.c;linenumber=5;code=-Wunused;]w4\n"
              "##vso[task.logissue type=warning;sourcepath=/w/a.c;linenumber=6;code=-Wunused;]w5\n"
              "##vso[task.logissue type=warning;sourcepath=/w/a.c;linenumber=7;code=-Wunused;]w6\n"
              "##vso[task.logissue type=warning;sourcepath=/w/a.c;linenumber=8;code=-Wunused;]w7\n"
              "##vso[task.logissue type=warning;sourcepath=/w/a.c;linenumber=9;code=-Wunused;]w8\n"
              "##vso[task.logissue type=warning;sourcepath=/w/a.c;linenumber=10;code=-Wunused;]w9\n"
              "huecap: 2 more warnings not reported as issues: the agent keeps 10 of each\n");
    // The problem is described by the first error, with its path cut to the base.
    EXPECT_NE(log.find("##teamcity[buildProblem description='b.c:5: first'"), std::string::npos);
    // A build that passed has no problem.
    EXPECT_EQ(run(s, messages, 0).find("buildProblem"), std::string::npos);
}

// A buildkite-agent of the test's own, first on PATH while it lives, and
// settings for Buildkite.
struct agent_on_path {
    temp_dir dir;
    // Read before the constructor's body changes PATH, and so the value the destructor puts back.
    // If PATH was unset, it is afterwards set to the fallback.
    std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
    ci_settings s = {};
    explicit agent_on_path(const std::string &script)
    {
        write_file(dir / "buildkite-agent", script, 0755);
        // This changes the environment of the whole test process, and the folder goes in front so
        // that the script is found before an installed agent.
        setenv("PATH", (dir.path + ":" + path).c_str(), 1);
        s.buildkite = 1;
        s.base = "/w";
        s.build = "b";
        s.version = "1.2";
    }
    ~agent_on_path() { setenv("PATH", path.c_str(), 1); }
};

TEST(CiReports, BuildkiteGetsTheRecapThroughTheAgent)
{
    // The script leaves its arguments, one to a line, and its standard input in files beside
    // itself, for the test to read.
    agent_on_path agent("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\n"
                        "cat > \"$(dirname \"$0\")/body\"\n");
    temp_dir &dir = agent.dir;
    std::string log = run(agent.s, {message(LINE_WARNING, "/w/a.c", 1, 2, "", "w *x*"),
                                    message(LINE_ERROR, "/w/b`c.c", 3, 0, "", "<e>")});
    EXPECT_EQ(log, "");
    // The style is error because the run holds one, though a warning came first.
    EXPECT_EQ(read_file(dir / "args"), "annotate\n--style\nerror\n--context\nhuecap\n");
    // The error is listed first though it was fed second. A path goes into a code span unless it
    // holds a backtick, as b`c.c does; then it is escaped as text. The column 0 is left out.
    EXPECT_EQ(read_file(dir / "body"),
              "**huecap**: 1 error, 1 warning\n\n"
              "- **error** b\\`c\\.c:3 &lt;e&gt;\n"
              "- **warning** `a.c:1:2` w \\*x\\*\n");
}

// An agent that hangs is ended at the deadline, with what it started, and
// the build goes on.
TEST(CiReports, BuildkitesAgentThatHangsIsEnded)
{
    // The script starts a child, notes its pid and waits for it. Ending the shell alone would
    // leave the sleep running, which is what the test looks for.
    agent_on_path agent("#!/bin/sh\nsleep 100 &\necho $! > \"$(dirname \"$0\")/child\"\nwait\n");
    temp_dir &dir = agent.dir;
    agent.s.buildkite_deadline_ms = 200;
    std::string log = run(agent.s, {message(LINE_ERROR, "/w/a.c", 1, 2, "", "e")});
    EXPECT_EQ(log, "huecap: buildkite-agent annotate gave no answer in 0.2 s, and was ended\n");
    pid_t child = (pid_t)atol(read_file(dir / "child").c_str());
    // An empty or missing file gives 0 here, and the kill below with pid 0 would signal the test's
    // own process group.
    ASSERT_GT(child, 0);
    // Killed, it is gone once its new parent has reaped it.
    bool gone = false;
    // The sleep is no child of the test, which therefore cannot wait for it, and looks up to 500
    // times, 10 ms apart: about 5 seconds at most.
    for (int i = 0; i < 500 && !gone; i++) {
        std::string stat = read_file("/proc/" + std::to_string(child) + "/stat");
        // In /proc the state follows the name in brackets. Z is a process that has ended but is
        // not yet reaped, which counts as gone, like an empty read.
        gone = stat.empty() || stat.find(") Z ") != std::string::npos;
        if (!gone)
            usleep(10000);
    }
    EXPECT_TRUE(gone);
    if (!gone)
        kill(child, SIGKILL);
}

// A million distinct errors with every format on: what is held stays
// within the bound, and what could not be told apart is said to be left out.
TEST(CiReports, StayWithinTheirBound)
{
    temp_dir dir;
    ci_settings s = reports_in(dir);
    s.azure = s.teamcity = 1;
    ci_formats_t f;
    ci_formats_open(&f, &s);
    out_buffer log = {};
    char path[64], text[64];
    size_t largest = 0;
    const unsigned long distinct = 1000000;
    for (unsigned long i = 0; i < distinct; i++) {
        snprintf(path, sizeof path, "/w/src/f%lu.c", i % 97);
        // The number in the text and the line make each message distinct, while the paths go round
        // 97 files. Both buffers are overwritten on the next turn, so the message is good for this
        // one call.
        snprintf(text, sizeof text, "'x%lu' undeclared", i);
        ci_message m = message(LINE_ERROR, path, i + 1, 5, "", text);
        ci_formats_message(&f, &m, &log);
        // Just the length is reset; the allocated bytes are used again. So what is in the log
        // after the loop comes from ci_formats_end alone.
        log.length = 0;   // as the replay writes it
        // Every 4096th message is a sample: 245 of them over the million.
        if (i % 4096 == 0) {
            ci_formats_flush(&f);
            largest = std::max(largest, ci_formats_bytes(&f));
        }
    }
    ci_formats_end(&f, 1, &log);
    std::string said(log.bytes, log.length);
    // Read before close, while the state still stands.
    unsigned long untold = f.left_out[0];
    ci_formats_close(&f);
    out_free(&log);
    // The bound is the sum of the three named sizes, with 256 KiB over for the rest.
    EXPECT_LE(largest, ci_fingerprint_bytes + ci_gitlab_count_bytes + ci_teamcity_type_bytes +
                           256 * 1024);
    EXPECT_GT(untold, 0u);
    // With the 25000 that the line in the log names, 1000000 - 25000 = 975000 are left out.
    EXPECT_EQ(untold, distinct - ci_reported_max);
    EXPECT_NE(said.find("huecap: " + std::to_string(untold) +
                        " more errors not in the CI reports, which hold 25000 messages of a run\n"),
              std::string::npos);
    // Read, not validated: a hundred thousand results take the validator
    // half a minute, and the results are of the forms checked above.
    std::string facts = python("import json, sys\n"
                               "run = json.load(open(sys.argv[1]))['runs'][0]\n"
                               "print(len(run['results']))\n"
                               "for n in run['invocations'][0]['toolExecutionNotifications']:\n"
                               "    print(n['message']['text'])\n",
                               {s.sarif});
    // The script's first line is the number of results, which together with those left out must
    // make up the million.
    EXPECT_EQ(facts.substr(0, facts.find('\n')), std::to_string(distinct - untold));
    EXPECT_NE(facts.find("huecap: " + std::to_string(untold) + " more messages not in the report"),
              std::string::npos);
}

}  // namespace
