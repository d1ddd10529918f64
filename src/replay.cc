#include "replay.h"

#include <stdio.h>
#include <string.h>

#include "colour.h"
#include "console.h"
#include "report.h"
#include "textread.h"

static void blanks_for_tabs(char *p, size_t n)
{
    char *end = p + n;
    while ((p = (char *)memchr(p, '\t', (size_t)(end - p))) != 0)
        *p++ = ' ';
}

void colour_output(int capture_fd)
{
    int use_colour = stdout_wants_colour();
    text_file fp;
    if (text_open(&fp, capture_fd) != 0) {
        perror(program_name);
        warn("Unable to read the capture!");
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
        fflush(stdout);
        while ((n = text_getblock(&fp, &block)) > 0) {
            blanks_for_tabs(block, n);
            if (write_stdout(block, n) != 0)
                break;  // a closed pipe: nobody is left to read the rest
            last = block[n - 1];
        }
        if (last != '\n')
            write_stdout("\n", 1);
    }
    text_close(&fp);
}
