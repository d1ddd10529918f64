#include "driver.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "ci_detect.h"
#include "colour.h"
#include "config.h"
#include "console.h"
#include "mark.h"
#include "output.h"
#include "platform.h"
#include "replay.h"
#include "report.h"
#include "runner.h"
#include "selfpath.h"
#include "signals.h"
#include "stdfds.h"
#include "stream.h"

void version_message(void)
{
    printf("%s %s, ", program_name, HUECAP_VERSION);
    printf("Copyright (C) 2026 the huecap authors\n");
    printf("huecap is free software under the MIT licence; see the file LICENSE.\n\n");
}

void help_message(void)
{
    version_message();
    printf("%s colours the output of gcc and other compilers.\n\nSyntax:\n"
           "    %s [<huecap options>] <Compiler> [<Compiler parameters>]\n\n",
           program_name, program_name);
    printf("Options:\n"
           "    -h, --help, /? - Display this help\n"
           "    -d, --debug    - Display debugging information\n"
           "    -nc, --no-config, --no-configuration\n"
           "                   - Do not parse any configuration files\n"
           "    --             - Last option indicator; remaining arguments are data.\n\n"
           "Examples:\n"
           "    <Compiler>         = gcc\n"
           "    <Compiler options> = -o myprog myprog.c\n\n");
}

options_t scan_options(int argc, char **argv)
{
    options_t o = {0, 0, 0, 1, 1};
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (arg[0] != '-' && strcmp(arg, "/?") != 0) {
            o.firstarg = i;
            break;
        }
        if (strcmp(arg, "--") == 0) {
            o.firstarg = i + 1;
            break;
        }
        if (strcmp(arg, "-d") == 0 || strcmp(arg, "--debug") == 0)
            o.debug = 1;
        if (strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0 || strcmp(arg, "/?") == 0) {
            o.help = 1;
            break;
        }
        if (strcmp(arg, "--version") == 0) {
            o.version = 1;
            break;
        }
        if (strcmp(arg, "-nc") == 0 || strcmp(arg, "--no-config") == 0 ||
            strcmp(arg, "--no-configuration") == 0)
            o.do_parse_config = 0;
    }
    return o;
}

// Characters a shell takes as they are, anywhere in a word.
static int plain_in_shell(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           strchr("_@%+=:,./-", c) != 0;
}

char *command_display(char *const *words)
{
    // At worst every byte a quote, each written as '\'' (four bytes).
    size_t size = 1;
    for (char *const *w = words; *w; w++)
        size += 4 * strlen(*w) + 3;
    char *shown = (char *)malloc(size);
    if (!shown)
        return 0;
    char *p = shown;
    for (char *const *w = words; *w; w++) {
        if (w != words)
            *p++ = ' ';
        const char *word = *w;
        // "NAME=value" first would be read as an assignment.
        int plain = *word != '\0' && (w != words || !strchr(word, '='));
        for (const char *c = word; *c && plain; c++)
            plain = plain_in_shell(*c);
        if (plain) {
            p = stpcpy(p, word);
            continue;
        }
        *p++ = '\'';
        for (const char *c = word; *c; c++) {
            if (*c == '\'')
                p = stpcpy(p, "'\\''");
            else
                *p++ = *c;
        }
        *p++ = '\'';
    }
    *p = '\0';
    return shown;
}

// A cloned repository names the folder, and its makefile the words: their
// control bytes are shown, not sent to the terminal.
static void show_command(char *const *words)
{
    char *cwd = getcwd(0, 0);
    char *command = command_display(words);
    if (!command)
        die("Out of memory!");
    char *folder = shown_text(cwd ? cwd : "");
    char *shown = shown_text(command);
    printf("[In %s] '%s'\n", folder, shown);
    free(shown);
    free(folder);
    free(command);
    free(cwd);
}

// Ends the run when the compiler could not be started, as a shell would
// for a program it cannot run; other failures are huecap's own.
[[noreturn]] static void spawn_failed(const char *program, int err)
{
    int status = spawn_failure_status(err);
    if (status > 0) {
        // A makefile's word and a script's first line, as the debug line
        // shows them.
        char *reason = spawn_failure_reason(program, err);
        if (!reason)
            die("Out of memory!");
        char *shown = shown_text(program);
        char *shown_reason = shown_text(reason);
        fprintf(stderr, "%s: %s: %s\n", program_name, shown, shown_reason);
        free(shown_reason);
        free(shown);
        free(reason);
        exit(status);
    }
    if (err == E2BIG)
        die("The command is too long for the system to run!");
    errno = err;
    perror(program_name);
    die("Unable to spawn child process!");
}

[[noreturn]] static void signals_failed(void)
{
    perror(program_name);
    die("Unable to set up the signals!");
}

// huecap's own variable in the command's environment: how many runs of
// huecap this one runs under, as MAKELEVEL counts makes.
static const char *const level_variable = "HUECAP_LEVEL";

static int huecap_level(void)
{
    const char *value = getenv(level_variable);
    if (!value)
        return 0;
    char *end;
    long level = strtol(value, &end, 10);
    return *end == '\0' && level > 0 && level < 1000 ? (int)level : 0;
}

// The command and what it starts run one level further in.
static void tell_command_level(int level)
{
    char value[16];
    snprintf(value, sizeof value, "%d", level + 1);
    if (setenv(level_variable, value, 1) != 0)
        die("Out of memory!");
}

// Whether this run is a job of a make that runs jobs side by side (-j,
// -jN with N above 1, or a jobserver): its other jobs share the output
// even where none of them is there at this run's turns (one may start
// and end between them). MAKEFLAGS holds the flags, then "--" and the
// variables of the command line.
static int job_of_parallel_make(const char *makeflags)
{
    if (!makeflags)
        return 0;
    for (const char *w = makeflags; *w;) {
        while (*w == ' ')
            w++;
        const char *end = w;
        while (*end && *end != ' ')
            end++;
        size_t n = (size_t)(end - w);
        if (n == 2 && memcmp(w, "--", 2) == 0)
            return 0;
        if (n >= 2 && memcmp(w, "-j", 2) == 0 && (n == 2 || atol(w + 2) > 1))
            return 1;
        if (n > 12 && memcmp(w, "--jobserver-", 12) == 0)
            return 1;
        w = end;
    }
    return 0;
}

// Whether a command runs make's jobs side by side: -j (without a number,
// or with one above 1) or --jobs among its words.
static int parallel_make_command(char *const *words)
{
    for (char *const *w = words + 1; *w; w++) {
        if (strcmp(*w, "--") == 0)
            return 0;
        if ((strncmp(*w, "-j", 2) == 0 && ((*w)[2] == '\0' || atol(*w + 2) > 1)) ||
            (strncmp(*w, "--jobs", 6) == 0 && ((*w)[6] == '\0' || atol(*w + 7) > 1)))
            return 1;
    }
    return 0;
}

// The errno of the failed write of huecap's own text so far (the help,
// the version, the debug lines), or 0; what it buffered is written now.
static int own_text_error(void)
{
    if (fflush(stdout) == 0 && !ferror(stdout))
        return 0;
    return errno ? errno : EIO;
}

static void report_write_error(int err)
{
    char message[256];
    snprintf(message, sizeof message, "Unable to write the output: %s!", strerror(err));
    warn(message);
}

// The help or the version, once written; its status when it was.
static int own_text_status(int status)
{
    int err = own_text_error();
    if (err)
        report_write_error(err);
    return err ? 255 : status;
}

// The exit status, decided here alone, once the compiler has ended and
// its output is replayed.
static int run_status(const replay_outcome *o, const signal_state *signals)
{
    int status = o->status;
    if (o->write_error) {
        report_write_error(o->write_error);
        if (status == 0)
            status = 255;
    }
    // Ended as a program at the end of a closed pipe ends.
    if (o->reader_gone)
        end_by_signal(SIGPIPE);
    // Stopped by the user or the system: a calling shell or make must see
    // huecap stopped the same way, or a loop over files would go on.
    if (signals->stop_signal)
        end_by_signal(signals->stop_signal);
    // A compiler that crashed or was killed: the shell tells of huecap's
    // end as it would of the compiler's.
    if (o->ended_by)
        end_by_signal(o->ended_by);
    return status;
}

// The help or the version, when the options ask for one instead of a
// run: the status to end with once it is written; -1 for a run.
static int own_text_only(int argc, const options_t *options)
{
    if (argc <= 1 || options->help) {
        help_message();
        return own_text_status(255);
    }
    if (options->version) {
        version_message();
        return own_text_status(0);
    }
    return -1;
}

// What the run is in, for the glance: the machine, the folder, GitHub's
// settings; with the strings the glance points to, which last the run.
struct run_place {
    replay_glance glance;
    char host[256];
    char *working_folder;
    char *real_workspace;
    char marks_out[mark_token_length + 1];
    char marks_in[mark_token_length + 1];
    ci_detected ci;
};

static void look_around(run_place *place, const configuration_t *configuration, int level,
                        int on_github, int hold)
{
    replay_glance &glance = place->glance;
    host_name(place->host, sizeof place->host);
    char *working_folder = place->working_folder = getcwd(0, 0);
    glance.inner_run = level > 0;
    glance.shared_output = hold || job_of_parallel_make(getenv("MAKEFLAGS"));
    glance.annotate = on_github && configuration->annotations;
    // The working folder is the real one, and the workspace may be named
    // through a symbolic link: paths may name it either way.
    const char *workspace = getenv("GITHUB_WORKSPACE");
    char *real_workspace = place->real_workspace =
        glance.annotate && workspace ? realpath(workspace, 0) : 0;
    glance.workspace = workspace;
    glance.real_workspace = real_workspace;
    const char *summary = getenv("GITHUB_STEP_SUMMARY");
    glance.summary_path = summary && *summary ? summary : 0;
    glance.server = getenv("GITHUB_SERVER_URL");
    glance.repository = getenv("GITHUB_REPOSITORY");
    glance.sha = getenv("GITHUB_SHA");
    glance.links = configuration->links;
    glance.host = place->host;
    glance.working_folder = working_folder ? working_folder : "/";
    if (!working_folder) {
        // Relative paths would be taken from the wrong folder.
        glance.annotate = 0;
        glance.links.style = LINKS_NONE;
    }
    glance.marks_out = glance.marks_in = 0;
    glance.ci = 0;
    glance.tool = 0;
}

// The CI systems that read this run's messages, from their environment
// and the profile: whether any does.
static int look_for_ci(run_place *place, const configuration_t *configuration, int level,
                       char *const *compiler)
{
    replay_glance &glance = place->glance;
    glance.tool = compiler[0];
    if (!place->working_folder || !ci_detect(configuration, level, place->working_folder, &place->ci))
        return 0;
    glance.ci = &place->ci.settings;
    // Sections only where make's lines come in its order.
    place->ci.settings.gitlab_sections = place->ci.settings.gitlab_report && !glance.shared_output &&
                                         !parallel_make_command(compiler);
    return 1;
}

// Starts the compiler writing into a pipe of its own, marks offered to it
// where the replay reads its lines; returns the pipe's read end.
// debug_error: the errno of the debug lines' write, or 0.
static int start_compiler(char *const *compiler, run_place *place, const output_t *output,
                          pid_t *child, int *debug_error)
{
    replay_glance &glance = place->glance;
    // Asked before the offer to the command takes its place.
    if (place->working_folder && marks_asked(output->pipe, place->marks_out))
        glance.marks_out = place->marks_out;
    int read_end, write_end;
    if (stream_open(&read_end, &write_end) != 0) {
        perror(program_name);
        die("Unable to spawn child process!");
    }
    if (place->working_folder && replay_reads_lines(&glance, output) &&
        marks_offer(read_end, place->marks_in))
        glance.marks_in = place->marks_in;
    else
        marks_withdraw();
    // The debug lines fail as the compiler's output would.
    *debug_error = own_text_error();
    int spawned = spawn_command(compiler, write_end, child);
    int err = errno;
    // The compiler and what it starts hold the write end now; the pipe
    // ends when the last of them closes it.
    close(write_end);
    if (spawned != 0)
        spawn_failed(compiler[0], err);
    return read_end;
}

int huecap_main(int argc, char **argv)
{
    // Nothing to report on when the standard descriptors cannot be had.
    if (open_missing_standard_descriptors() != 0)
        return 255;
    if (signals_at_start() != 0)
        signals_failed();
    note_program_name(argv[0]);

    options_t options = scan_options(argc, argv);
    int own_status = own_text_only(argc, &options);
    if (own_status >= 0)
        return own_status;
    int level = huecap_level();
    const char *github_actions = getenv("GITHUB_ACTIONS");
    int on_github = level == 0 && github_actions && strcmp(github_actions, "true") == 0;
    // The console writes to it until the process ends, past this function.
    static output_t output;
    output_open(&output);
    char config_file[PATH_MAX];
    config_file[0] = '\0';
    // The kinds of line of the profile count wherever lines are classified:
    // for the colours, and for the CI systems' formats.
    int classified = output.colour || on_github || (level == 0 && ci_environment());
    configuration_t configuration = configure(options.do_parse_config, options.debug, classified,
                                              config_file, sizeof config_file);
    if (options.firstarg >= argc)
        die("No compiler given!");
    char *const *compiler = argv + options.firstarg;
    if (options.debug)
        show_command(compiler);

    // From here on a signal is only noted, and acted on in the replay.
    signal_state signals;
    if (signals_for_run(&signals) != 0)
        signals_failed();
    on_last_interrupt(console_reset_now);
    // Before the compiler starts, so that a run started just after this
    // one sees it.
    int hold = output_shared_with_other_runs(&output);
    run_place place;
    look_around(&place, &configuration, level, on_github, hold);
    if (look_for_ci(&place, &configuration, level, compiler) && !classified) {
        // Only the profile's [report] said so.
        colouring_free(&configuration.colouring);
        configuration = configure(options.do_parse_config, 0, 1, config_file, sizeof config_file);
        place.glance.links = configuration.links;
        if (!place.working_folder)
            place.glance.links.style = LINKS_NONE;
    }
    tell_command_level(level);
    pid_t child;
    int debug_error;
    int read_end = start_compiler(compiler, &place, &output, &child, &debug_error);

    atexit(restore_text_colour);
    save_text_colour();
    replay_run run = {read_end, child, hold, &signals, &configuration.colouring, &place.glance,
                      &output};
    replay_outcome outcome;
    replay_live(&run, &outcome);
    if (debug_error == EPIPE)
        outcome.reader_gone = 1;
    else if (!outcome.write_error)
        outcome.write_error = debug_error;
    int status = run_status(&outcome, &signals);
    colouring_free(&configuration.colouring);
    free(place.working_folder);
    free(place.real_workspace);
    return status;
}
