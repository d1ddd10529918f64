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

// The command as the debug line shows it: the words, each quoted as a
// shell would need it to give the word back whole. Returns a string to
// free, or null when out of memory.
char *command_display(char *const *words);

void help_message(void);
void version_message(void);

int huecap_main(int argc, char **argv);
