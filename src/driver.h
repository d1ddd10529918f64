// The command driver: options, the command that is run, and the run itself.
#pragma once

// What the options in front of the compiler's name ask for.
struct options_t {
    int help;             // a help option: print the help text, status 255
    int version;          // --version: print the version banner, status 0
    int debug;
    int do_parse_config;
    int firstarg;         // index in argv of the compiler's name
};

// Scans the options up to the compiler's name, the first help or version
// option, or "--". Without a compiler's name the options themselves are
// the command: firstarg stays 1.
options_t scan_options(int argc, char **argv);

// The words of the command: the redirection "redir -o CAPTURE -eo", then
// the compiler's arguments as they were given.
const int redirection_words = 4;
struct command_t {
    const char **words;   // null-terminated; the strings are not copied
    int count;
};

// Returns 0, or -1 when out of memory.
int build_command(command_t *command, const char *temp_file, int argc, char **argv, int firstarg);
void free_command(command_t *command);
// The command as the debug line shows it: the words joined by blanks, two
// after "-eo". Returns a string to free, or null when out of memory.
char *command_display(const command_t *command);

void help_message(void);
void version_message(void);

int huecap_main(int argc, char **argv);
