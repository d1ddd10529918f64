// What the output does alike on every system, behind output.h.
#include "output.h"

#include <stdlib.h>
#include <string.h>

#include "platform.h"

static int set(const char *value)
{
    return value && *value;
}

int colour_wanted(int is_terminal, const char *term, const char *no_color,
                  const char *clicolor_force, const char *make_termout)
{
    if (set(no_color))
        return 0;
    // CLICOLOR_FORCE=0 is the usual way to say "do not force".
    if (set(clicolor_force) && strcmp(clicolor_force, "0") != 0)
        return 1;
    return (is_terminal || set(make_termout)) && set(term) && strcmp(term, "dumb") != 0;
}

void output_settle(output_t *o, int make_file)
{
    const char *make_termout = getenv("MAKE_TERMOUT");
    if (!set(make_termout) || !make_file)
        make_termout = 0;
    const char *term = terminal_type();
    o->colour = colour_wanted(o->is_terminal, term, getenv("NO_COLOR"), getenv("CLICOLOR_FORCE"),
                              make_termout);
    o->links = (o->is_terminal || make_termout) && set(term) && strcmp(term, "dumb") != 0 &&
               terminal_takes_links();
    o->rows = o->columns = 0;
    if (o->is_terminal)
        terminal_size(o->fd, &o->rows, &o->columns);
}

int output_shared(const output_t *o)
{
    return o->others_seen || (o->lock_fd >= 0 && other_run_present(o->lock_fd));
}

void output_give_turn(const output_t *o)
{
    if (o->lock_fd >= 0)
        give_turn(o->lock_fd);
}
