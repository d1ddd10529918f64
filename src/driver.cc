#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "config.h"
#include "console.h"
#include "huecap.h"
#include "runner.h"
#include "signals.h"
#include "tempname.h"

const char *const program_name = "huecap";
const char *const program_version = "1.2";

static const size_t temp_name_size = 260;

// The capture file while it exists, for the signal handler to remove.
static const char *volatile capture_file;

static void end_run_by_signal(int sig)
{
    if (capture_file)
        unlink(capture_file);
    console_reset_now();
    end_by_signal(sig);
}

void die(const char *message)
{
    fprintf(stderr, "Error: %s\n", message);
    exit(255);
}

void warn(const char *message)
{
    fprintf(stderr, "Error: %s\n", message);
}

static void version_message(void)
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

int scan_options(int argc, char **argv, int *firstarg, int *debug, int *do_parse_config)
{
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (arg[0] != '-' && strcmp(arg, "/?") != 0) {
            *firstarg = i;
            break;
        }
        if (strcmp(arg, "--") == 0) {
            *firstarg = i + 1;
            break;
        }
        if (strcmp(arg, "-d") == 0 || strcmp(arg, "--debug") == 0)
            *debug = 1;
        if (strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0 || strcmp(arg, "/?") == 0)
            return 1;
        if (strcmp(arg, "-nc") == 0 || strcmp(arg, "--no-config") == 0 ||
            strcmp(arg, "--no-configuration") == 0)
            *do_parse_config = 0;
    }
    return 0;
}

int build_command(char *command, size_t size, const char *temp_file,
                  int argc, char **argv, int firstarg)
{
    int n = snprintf(command, size, "redir -o %s -eo ", temp_file);
    if (n < 0 || (size_t)n >= size)
        return -1;
    size_t used = (size_t)n;
    for (int i = firstarg; i < argc; i++) {
        size_t length = strlen(argv[i]);
        if (used + 1 + length >= size)
            return -1;
        command[used++] = ' ';
        memcpy(command + used, argv[i], length + 1);
        used += length;
    }
    return 0;
}

int huecap_main(int argc, char **argv)
{
    char config_file[512] = "";
    char temp_file[temp_name_size];
    char command[command_line_size];
    int do_parse_config = 1;
    int firstarg = 1;
    int debug = 0;

    if (argc <= 1) {
        help_message();
        return 255;
    }
    if (scan_options(argc, argv, &firstarg, &debug, &do_parse_config)) {
        help_message();
        return 255;
    }
    configure(do_parse_config, debug, config_file, sizeof config_file);

    // Whatever ends the run from here on must not leave the capture behind.
    on_ending_signals(end_run_by_signal);
    if (temp_file_name(temp_file, sizeof temp_file) != 0) {
        if (errno == ENAMETOOLONG)
            die("The name of the temporary file would be too long; set TMPDIR to a shorter folder!");
        perror(program_name);
        char message[600];
        snprintf(message, sizeof message, "Unable to create a temporary file in %s!", temp_folder());
        die(message);
    }
    capture_file = temp_file;
    if (build_command(command, sizeof command, temp_file, argc, argv, firstarg) != 0) {
        unlink(temp_file);
        die("Command line too long!");
    }

    if (debug) {
        char *cwd = getcwd(0, 0);
        printf("[In %s] '%s'\n", cwd ? cwd : "", command);
        free(cwd);
    }

    // Ctrl-C reaches the compiler, which the runner starts with SIGINT at
    // its default action; huecap stays to replay what was captured.
    signal(SIGINT, SIG_IGN);
    int child_signal;
    int ret = run_command(command, &child_signal);
    on_ending_signals(end_run_by_signal);  // SIGINT was ignored for the run
    if (ret == -1) {
        perror(program_name);
        unlink(temp_file);
        die("Unable to spawn child process!");
    }
    if (forwarded_signal())
        end_run_by_signal(forwarded_signal());

    atexit(restore_text_colour);
    save_text_colour();
    colour_output(temp_file);
    unlink(temp_file);
    capture_file = 0;

    // A compiler stopped by the user or the system: a calling shell or make
    // must see huecap stopped the same way, or a loop over files would go on.
    if (child_signal == SIGINT || child_signal == SIGTERM || child_signal == SIGHUP) {
        restore_text_colour();
        console_flush();
        end_by_signal(child_signal);
    }
    return ret;
}
