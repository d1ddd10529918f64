// Error reports: every failure huecap itself meets is told the same way.
#pragma once

// "huecap": the prefix of reports of failed system calls (through perror).
extern const char *const program_name;

// Both write "Error: <message>" to standard error; die then ends the run
// with status 255.
[[noreturn]] void die(const char *message);
void warn(const char *message);
