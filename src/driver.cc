#include "driver.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "colour.h"
#include "config.h"
#include "console.h"
#include "replay.h"
#include "report.h"
#include "runner.h"
#include "signals.h"
#include "stdfds.h"
#include "tempname.h"

static const char *const program_version = "1.2";

void version_message(void)
{
    printf("%s %s, ", program_name, program_version);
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

int build_command(command_t *command, const char *temp_file, int argc, char **argv, int firstarg)
{
    int args = firstarg < argc ? argc - firstarg : 0;
    command->count = redirection_words + args;
    command->words = (const char **)malloc(sizeof(char *) * (size_t)(command->count + 1));
    if (!command->words)
        return -1;
    const char *redirection[redirection_words] = {"redir", "-o", temp_file, "-eo"};
    memcpy(command->words, redirection, sizeof redirection);
    for (int i = 0; i < args; i++)
        command->words[redirection_words + i] = argv[firstarg + i];
    command->words[command->count] = 0;
    return 0;
}

void free_command(command_t *command)
{
    free(command->words);
    command->words = 0;
}

char *command_display(const command_t *command)
{
    size_t size = 2;
    for (int i = 0; i < command->count; i++)
        size += strlen(command->words[i]) + 1;
    char *shown = (char *)malloc(size);
    if (!shown)
        return 0;
    // "redir -o CAPTURE -eo " and then " ARG" for each argument.
    char *p = shown;
    for (int i = 0; i < command->count; i++) {
        size_t n = strlen(command->words[i]);
        memcpy(p, command->words[i], n);
        p += n;
        if (i < redirection_words)
            *p++ = ' ';
        if (i + 1 < command->count && i + 1 >= redirection_words)
            *p++ = ' ';
    }
    *p = '\0';
    return shown;
}

static void show_command(const command_t *command)
{
    char *cwd = getcwd(0, 0);
    char *shown = command_display(command);
    if (!shown)
        die("Out of memory!");
    printf("[In %s] '%s'\n", cwd ? cwd : "", shown);
    free(shown);
    free(cwd);
}

// Ends the run when the compiler could not be started, as a shell would
// for a program it cannot run; other failures are huecap's own.
[[noreturn]] static void spawn_failed(const char *program, int err)
{
    int status = spawn_failure_status(err);
    if (status > 0) {
        fprintf(stderr, "%s: %s: %s\n", program_name, program, spawn_failure_reason(program, err));
        exit(status);
    }
    if (err == E2BIG)
        die("The command is too long for the system to run!");
    errno = err;
    perror(program_name);
    die("Unable to spawn child process!");
}

// The exit status once the compiler has ended and its output is replayed.
static int run_status(const replay_outcome *o)
{
    int status = o->status;
    char message[PATH_MAX + 100];
    if (o->write_error) {
        snprintf(message, sizeof message, "Unable to write the output: %s!", strerror(o->write_error));
        warn(message);
        if (status == 0)
            status = 255;
    }
    if (o->capture_full) {
        snprintf(message, sizeof message,
                 "No room left in %s for the compiler's messages; some may be lost!", temp_folder());
        warn(message);
        if (status == 0)
            status = 255;
    }
    // Stopped by the user or the system: a calling shell or make must see
    // huecap stopped the same way, or a loop over files would go on.
    if (forwarded_signal())
        end_by_signal(forwarded_signal());
    if (o->ended_by == SIGINT || o->ended_by == SIGTERM || o->ended_by == SIGHUP ||
        o->ended_by == SIGQUIT)
        end_by_signal(o->ended_by);
    return status;
}

int huecap_main(int argc, char **argv)
{
    // Nothing to report on when the standard descriptors cannot be had.
    if (open_missing_standard_descriptors() != 0)
        return 255;
    signals_at_start();

    if (argc <= 1) {
        help_message();
        return 255;
    }
    options_t options = scan_options(argc, argv);
    if (options.help) {
        help_message();
        return 255;
    }
    if (options.version) {
        version_message();
        return 0;
    }
    char config_file[512] = "";
    configure(options.do_parse_config, options.debug, config_file, sizeof config_file);
    if (options.firstarg >= argc)
        die("No compiler given!");

    // From here on a signal is only noted, and acted on in the replay.
    signals_for_run();
    char temp_file[PATH_MAX];
    int capture_fd;
    if (temp_file_create(temp_file, sizeof temp_file, &capture_fd) != 0) {
        if (errno == ENAMETOOLONG)
            die("The name of the temporary file would be too long; set TMPDIR to a shorter folder!");
        perror(program_name);
        char message[PATH_MAX + 64];
        snprintf(message, sizeof message, "Unable to create a temporary file in %s!", temp_folder());
        die(message);
    }

    command_t command;
    if (build_command(&command, temp_file, argc, argv, options.firstarg) != 0) {
        unlink(temp_file);
        die("Out of memory!");
    }
    if (options.debug)
        show_command(&command);
    char *const *compiler = (char *const *)command.words + redirection_words;

    fflush(stdout);
    pid_t child;
    int spawned = spawn_command(compiler, capture_fd, &child);
    int err = errno;
    // Both processes hold the capture open, and it is read through that
    // descriptor: the name is needed no more, and gone it cannot be left
    // behind, however huecap ends.
    unlink(temp_file);
    if (spawned != 0)
        spawn_failed(compiler[0], err);

    atexit(restore_text_colour);
    save_text_colour();
    replay_outcome outcome;
    replay_live(capture_fd, child, &outcome);
    free_command(&command);
    if (outcome.reader_gone) {
        // Stop the compiler as the closed pipe would have; one that
        // ignores SIGPIPE would get EPIPE, which the capture never gives.
        int status, ended_by;
        if (outcome.running)
            stop_command(child, ignored_at_start(SIGPIPE) ? SIGTERM : SIGPIPE, 1000, &status,
                         &ended_by);
        end_by_signal(SIGPIPE);
    }
    restore_text_colour();
    console_flush();
    return run_status(&outcome);
}
