// Error reports: every failure huecap itself meets is told the same way.
#pragma once

// "huecap": the prefix of reports of failed system calls (through perror).
extern const char *const program_name;

// Both write "Error: <message>" to standard error; die then ends the run
// with status 255.
[[noreturn]] void die(const char *message);
void warn(const char *message);

// Outside text (a path, a profile's value) as a report may show it: a
// profile can come with a cloned repository, and its control bytes must not
// reach the terminal as such. They are shown as cat -v shows them: "^[" for
// ESC, "^?" for DEL, "M-^[" for the C1 byte 0x9b and "M-BM-^[" for U+009B
// written in UTF-8; any other byte that is no part of a well-formed UTF-8
// character is shown as cat -v shows it too. The result is the caller's,
// to free; without memory for it the run ends.
char *shown_text(const char *text);
