// huecap: runs a compiler with its output captured, then replays that output
// with every line in the colour of its kind.
#pragma once

#include <stddef.h>

extern const char *const program_name;
extern const char *const program_version;

// Colour numbers of the PC text palette, one per kind of line.
struct colours_t {
    int info;
    int warning;
    int error;
    int make;
};
extern colours_t colours;

// Both write "Error: <message>" to standard error; die then ends the run
// with status 255.
[[noreturn]] void die(const char *message);
void warn(const char *message);

void help_message(void);

// Scans the options in front of the compiler's name. Returns 1 when a help
// option was given, else 0 with firstarg at the compiler command's start.
int scan_options(int argc, char **argv, int *firstarg, int *debug, int *do_parse_config);

// Writes the redirector's command line into command (size bytes). Returns 0,
// or -1 when it would not fit; nothing is ever cut short.
int build_command(char *command, size_t size, const char *temp_file,
                  int argc, char **argv, int firstarg);

int huecap_main(int argc, char **argv);

enum line_kind { LINE_PLAIN, LINE_INFO, LINE_WARNING, LINE_ERROR, LINE_MAKE };

// The kind of one line of compiler output (without its newline).
line_kind classify_line(const char *line);
// The colour slot for a kind, or -1 for a line that keeps the normal colour.
int kind_colour(line_kind kind);

void colour_line(const char *line, size_t length);
void colour_output(const char *filename);
void save_text_colour(void);
void restore_text_colour(void);
