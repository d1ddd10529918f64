// What the output does alike on every system, behind output.h.
#include "output.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "platform.h"

static int set(const char *value)
{
    return value && *value;
}

// The order is the precedence: with no_color "1" and clicolor_force "1" the answer is 0, and
// clicolor_force "1" alone gives 1 even for a "dumb" terminal.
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
    // Without a make_file the variable is dropped, so both colour and links then hang on
    // is_terminal.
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

// Either hands the bytes to write_behind, which leaves the result to come later, or writes them
// here and keeps the result; output_write_ended collects both.
void output_begin_write(output_t *o, const char *p, size_t n, const sigset_t *write_mask,
                        int within_ms)
{
    o->writing = 1;
    if (o->behind && write_behind(o, p, n, write_mask) == 0)
        return;
    o->behind = 0;  // a thread refused once is not asked for again
    o->written = output_write(o, p, n, write_mask, within_ms);
    // Kept because calls made before output_write_ended may change errno.
    o->written_errno = errno;
}

int output_write_ended(output_t *o, long *result)
{
    // Until a write has ended, *result and errno are left alone; each result is told once, as
    // writing is then cleared.
    if (!o->writing || (o->behind && !write_behind_ended(&o->written, &o->written_errno)))
        return 0;
    o->writing = 0;
    *result = o->written;
    errno = o->written_errno;
    return 1;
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
