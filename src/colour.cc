/*
 * Writes a line in the colour of its kind through the console's buffer, and hands the reading of a
 * line on together with the user's kinds. colour_line ends by restoring the attribute that
 * save_text_colour stored, so that call must come before the first line.
 */
#include "colour.h"

#include "console.h"
#include "link.h"

const colours_t built_in_colours = {CYAN, YELLOW, LIGHTRED, LIGHTBLUE, CYAN};

// All zero until save_text_colour runs, and attribute 0 would set black on black.
static text_info ti;

void colouring_free(colouring_t *colouring)
{
    own_kinds_free(&colouring->own_kinds);
}

line_reading read_line(colouring_t *colouring, const char *line)
{
    return read_line_own(&colouring->own_kinds, line);
}

int kind_colour(const colours_t *colours, line_kind kind)
{
    switch (kind) {
    case LINE_INFO:
        return colours->info;
    case LINE_WARNING:
        return colours->warning;
    case LINE_ERROR:
        return colours->error;
    case LINE_MAKE:
        return colours->make;
    case LINE_NOTE:
        return colours->note;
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

void colour_line(const colours_t *colours, line_kind kind, const char *line, size_t length,
                 const line_link *link)
{
    int colour = kind_colour(colours, kind);
    if (colour >= 0)
        textcolor(colour);
    // The three pieces of line add up to length; the link's own bytes come on top.
    if (link) {
        cwrite(line, link->at);
        cwrite(link->start, link->start_length);
        cwrite(line + link->at, link->length);
        cwrite(link_end, link_end_length);
        cwrite(line + link->at + link->length, length - link->at - link->length);
    } else {
        cwrite(line, length);
    }
    restore_text_colour();
    cwrite("\n", 1);
}
