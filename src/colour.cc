#include <regex.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "console.h"
#include "huecap.h"
#include "textread.h"

colours_t colours = {CYAN, YELLOW, LIGHTRED, LIGHTBLUE};

static text_info ti;

line_kind classify_line(const char *line)
{
    // file:line:message, headers ending in a colon, and make[N]: lines.
    static const char *const patterns[3] = {
        "^(.{1,}):([0-9]{1,}):(.{1,})$",
        "^(.{1,}):(.{1,}):$",
        "^make(.{0,})\\[([0-9]{1,})\\]:(.{1,})$",
    };
    static regex_t reg[3];
    static int ok[3];
    static int reg_compiled;
    if (!reg_compiled) {
        int failed = 0;
        for (int i = 0; i < 3; i++) {
            if (!ok[i])
                ok[i] = regcomp(&reg[i], patterns[i], REG_EXTENDED | REG_NOSUB) == 0;
            failed |= !ok[i];
        }
        reg_compiled = !failed;
    }
    regex_t &reg_we = reg[0], &reg_info = reg[1], &reg_make = reg[2];

    // Each cheap test below is one that its pattern needs to match, so it
    // only spares the matcher lines that could not match anyway.
    size_t length = strlen(line);
    const char *colon = strchr(line, ':');
    if (colon && ok[0] && regexec(&reg_we, line, 0, 0, 0) == 0) {
        // Any colon in the file name shifts both, so the message is what
        // follows the second colon.
        const char *rest = strchr(colon + 1, ':') + 1;
        return strstr(rest, "warning:") ? LINE_WARNING : LINE_ERROR;
    }
    if (length > 0 && line[length - 1] == ':' && ok[1] && regexec(&reg_info, line, 0, 0, 0) == 0)
        return LINE_INFO;
    if (strncmp(line, "make", 4) == 0 && ok[2] && regexec(&reg_make, line, 0, 0, 0) == 0)
        return LINE_MAKE;
    return LINE_PLAIN;
}

int kind_colour(line_kind kind)
{
    switch (kind) {
    case LINE_INFO:
        return colours.info;
    case LINE_WARNING:
        return colours.warning;
    case LINE_ERROR:
        return colours.error;
    case LINE_MAKE:
        return colours.make;
    default:
        return -1;
    }
}

void save_text_colour(void)
{
    gettextinfo(&ti);
}

void restore_text_colour(void)
{
    textattr(ti.normattr);
}

void colour_line(const char *line, size_t length)
{
    int colour = kind_colour(classify_line(line));
    if (colour >= 0)
        textcolor(colour);
    cwrite(line, length);
    restore_text_colour();
    cputs("\r\n");
}

static void blanks_for_tabs(char *p, size_t n)
{
    char *end = p + n;
    while ((p = (char *)memchr(p, '\t', (size_t)(end - p))) != 0)
        *p++ = ' ';
}

void colour_output(const char *filename)
{
    int use_colour = isatty(fileno(stdout)) ? 1 : 0;
    text_file fp;
    if (text_open(&fp, filename) != 0) {
        perror(program_name);
        warn("Unable to open temporary file!");
        return;
    }
    if (use_colour) {
        char *line;
        size_t length;
        while (text_getline(&fp, &line, &length)) {
            blanks_for_tabs(line, length);
            colour_line(line, length);
        }
    } else {
        // Unchanged runs go out as they are, a block at a time; all that
        // line-by-line writing would add is the last line's missing end.
        char *block;
        size_t n;
        char last = '\n';
        while ((n = text_getblock(&fp, &block)) > 0) {
            blanks_for_tabs(block, n);
            fwrite(block, 1, n, stdout);
            last = block[n - 1];
        }
        if (last != '\n')
            putchar('\n');
        fflush(stdout);
    }
    text_close(&fp);
}
