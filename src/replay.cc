#include "replay.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "annotation.h"
#include "clock.h"
#include "colour.h"
#include "console.h"
#include "folder.h"
#include "lines.h"
#include "location.h"
#include "mark.h"
#include "platform.h"
#include "recap.h"
#include "report.h"
#include "runner.h"
#include "stream.h"
#include "summary.h"

// The loop's state, shared by its steps.
struct replay_state {
    const replay_run *run;
    replay_outcome *outcome;
    line_buffer lines;
    int use_colour;
    colouring_t *colouring;
    int fd;                  // the pipe, -1 once no more is read
    int child_done;          // the compiler has ended and is reaped
    int holding;             // nothing goes out yet
    size_t held;             // bytes read so far, against the hold's limit
    size_t read_after_stop;  // bytes read once asked to stop
    int line_open;           // part of the current line is out already
    int at_end;              // the last line and the normal colour are out
    long long start;
    long long now;           // when this round began
    long long open_since;    // when the line not ended yet began, or -1
    long long last_progress;
    int progress;            // this round read or wrote something
    int drained;             // this round found the pipe empty or closed
    // The build at a glance: every line written goes through take_line
    // while anything here reads it.
    int take_lines;          // the recap, the annotations, links or marks
                             // read every line, and the folders it names
    int per_line;            // plain lines too are taken one by one
    folder_stack folders;
    text_buffer scratch;     // a line without its escapes, to find its file
    const char *marks_in;    // the token of the marks offered to the command, or ""
    char mark_folder[PATH_MAX];
    const char *marks_out;   // the token of the marks this run writes, or null
    int recap_on;            // coloured onto a terminal, in no inner run, not
                             // shared with other runs
    recap_t recap;
    int rows;                // the terminal's, 0 when it does not say
    int annotate;
    annotations_t annotations;
    summary_t summary;
    const link_format *links;   // null: no links
    link_paths *kept_paths;     // the paths links were made to lately
};

static void blanks_for_tabs(char *p, size_t n)
{
    char *end = p + n;
    while ((p = (char *)memchr(p, '\t', (size_t)(end - p))) != 0)
        *p++ = ' ';
}

// The file a message line names, read on its text without escapes.
static bool named_file(replay_state *st, const char *line, size_t length, const line_reading *reading,
                       const char **name, size_t *name_length)
{
    line_kind kind = reading->kind;
    if (kind != LINE_ERROR && kind != LINE_WARNING && kind != LINE_NOTE && kind != LINE_COLOURED)
        return false;
    const char *plain;
    size_t plain_length;
    line_reading room;
    const line_reading *plain_reading =
        uncoloured(line, length, reading, &room, &st->scratch, &plain, &plain_length);
    kind = plain_reading->kind;
    if ((kind != LINE_ERROR && kind != LINE_WARNING && kind != LINE_NOTE) || !plain_reading->located)
        return false;
    *name = plain + plain_reading->place.file;
    *name_length = plain_reading->place.file_length;
    return true;
}

// Each line written, in order: the folder it came from first, then what
// the recap and the annotations keep of it. Returns the folder the file it
// names is found from (marked: as the run that wrote it said), null when
// the file is nowhere; for a line that names none, the current folder.
// *relative: the line names its file by a relative name.
static const char *take_line(replay_state *st, const char *line, size_t length,
                             const line_reading *reading, const char *marked, bool *relative)
{
    *relative = false;
    if (!st->take_lines)
        return 0;
    folders_line(&st->folders, line, length);
    const char *folder = folder_now(&st->folders);
    const char *name;
    size_t name_length;
    if (named_file(st, line, length, reading, &name, &name_length)) {
        *relative = name_length > 0 && name[0] != '/';
        folder = marked && *relative ? marked : folders_find(&st->folders, name, name_length);
    }
    if (st->recap_on)
        recap_line(&st->recap, line, length, reading, folder);
    if (st->annotate)
        annotations_line(&st->annotations, line, length, reading, folder);
    return folder;
}

// A message line huecap colours itself: its location, taken from folder,
// becomes a link. A line the compiler coloured keeps its own links, and
// so does one that holds any escape (a link of its own, without colour);
// a header's words are no file ("In file included from foo.c:1:").
static void write_coloured(const replay_state *st, const char *line, size_t length,
                           const line_reading *reading, const char *folder)
{
    line_link link;
    const line_link *linked = 0;
    char start[link_start_max];
    if (st->links && folder && reading->located && !memchr(line, '\033', length)) {
        size_t n = link_start(st->links, line, &reading->place, folder, st->run->glance->host,
                              st->kept_paths, start);
        if (n) {
            link = line_link{start, n, reading->place.span, reading->place.span_length};
            linked = &link;
        }
    }
    colour_line(&st->colouring->colours, reading->kind, line, length, linked);
}

// The mark that tells the outer run the folder of the line that follows.
static void write_mark(const replay_state *st, const char *folder, bool relative)
{
    if (!st->marks_out || !folder || !relative)
        return;
    char mark[mark_max];
    size_t n = mark_write(st->marks_out, folder, mark);
    if (n)
        cwrite(mark, n);
}

// The length of the mark a line starts with, taken off before anything
// reads the line; when it is one of the marks offered, its folder goes to
// mark_folder and *ours is set.
static size_t take_mark(replay_state *st, const char *line, size_t length, int *ours)
{
    *ours = 0;
    if (length == 0 || line[0] != '\033')
        return 0;
    return mark_read(st->marks_in, line, length, st->mark_folder, ours);
}

// A line that ends one shown before: no kind of its own.
static const line_reading continued_line = {LINE_PLAIN, false, false, false, {0, 0, 0, 0, 0, 0}};

// A whole line, NUL-terminated, that starts no line shown before.
static void replay_line(replay_state *st, char *line, size_t length)
{
    int ours;
    size_t mark = take_mark(st, line, length, &ours);
    line += mark;
    length -= mark;
    line_reading reading = read_line(st->colouring, line);
    bool relative;
    const char *folder = take_line(st, line, length, &reading, ours ? st->mark_folder : 0, &relative);
    write_mark(st, folder, relative);
    if (st->use_colour) {
        write_coloured(st, line, length, &reading, folder);
    } else {
        cwrite(line, length);
        cputs("\n");
    }
}

// The whole lines read so far; whether there were any.
static int replay_lines(replay_state *st)
{
    if (!st->use_colour && !st->per_line) {
        // Unchanged runs go out as they are, a block at a time.
        char *block;
        size_t n = lines_block(&st->lines, &block);
        if (n) {
            blanks_for_tabs(block, n);
            // Most of the output of a build: sent on without a copy.
            if (st->holding)
                cwrite(block, n);
            else
                cwrite_now(block, n);
            st->line_open = 0;
        }
        return n > 0;
    }
    char *line;
    size_t length;
    int any = 0;
    while (lines_next(&st->lines, &line, &length)) {
        any = 1;
        blanks_for_tabs(line, length);
        if (st->line_open) {
            cwrite(line, length);
            cputs("\n");
            bool relative;
            take_line(st, line, length, &continued_line, 0, &relative);
            st->line_open = 0;
        } else {
            replay_line(st, line, length);
        }
    }
    return any;
}

// Writes the part of a line read so far, as it stands.
static void show_open_line(replay_state *st)
{
    char *bytes;
    size_t n = lines_partial(&st->lines, &bytes, 0);
    if (n && !st->line_open && (st->use_colour || st->per_line)) {
        int ours;
        size_t mark = take_mark(st, bytes, n, &ours);
        bytes += mark;
        n -= mark;
    }
    if (n) {
        blanks_for_tabs(bytes, n);
        cwrite(bytes, n);
        st->line_open = 1;
    }
}

// Once the writers are done: a last line without "\n" is a line too.
static void replay_last_line(replay_state *st)
{
    char *bytes;
    size_t n = lines_partial(&st->lines, &bytes, 1);
    blanks_for_tabs(bytes, n);
    if ((st->use_colour || st->per_line) && n && !st->line_open) {
        replay_line(st, bytes, n);
        return;
    }
    bool relative;
    if (n && st->take_lines)
        take_line(st, bytes, n, &continued_line, 0, &relative);
    if (n || st->line_open) {
        cwrite(bytes, n);
        cputs("\n");
    }
}

// Takes the bytes just read.
static void replay_read(replay_state *st, long long now)
{
    if (replay_lines(st))
        st->open_since = -1;  // what is left began in these bytes
    // The rest of a shown line goes out as it comes; a line too long to
    // hold goes out as it stands, or memory would fill.
    if (st->line_open || lines_pending(&st->lines) >= replay_long_line_bytes)
        show_open_line(st);
    if (lines_pending(&st->lines) == 0)
        st->open_since = -1;
    else if (st->open_since < 0)
        st->open_since = now;
}

// Whether to read more: while holding, up to the hold's limit; after it,
// only while the output takes what was read.
static int wants_input(const replay_state *st)
{
    if (st->fd < 0)
        return 0;
    return st->holding ? st->held < replay_hold_bytes : console_pending() < line_block_size;
}

// Reads no more: what still writes into the pipe gets SIGPIPE or EPIPE.
static void stop_reading(replay_state *st)
{
    if (st->fd >= 0)
        stream_close(st->fd);
    st->fd = -1;
}

// Asked to stop, with the compiler gone: what the pipe holds now is
// shown, but writers left behind are not waited for.
static int stopping(const replay_state *st)
{
    return st->run->signals->stop_signal && st->child_done;
}

static int earliest(int timeout, long long due, long long now)
{
    int in = due > now ? (int)(due - now) : 0;
    return timeout < 0 || in < timeout ? in : timeout;
}

// The one wait of a round: for the pipe, for room in the output, for a
// signal, or for the next timer. None when the last round got something
// done or a signal waits, as there may be more to do at once.
static void wait_for_work(replay_state *st)
{
    if (st->progress || signals_waiting())
        return;
    int timeout = -1;
    if (st->holding)
        timeout = earliest(timeout, st->start + replay_hold_ms, st->now);
    // A line is shown open only once the pipe is found empty, which is not
    // looked at while the output takes nothing: waking for it then would
    // spin.
    else if (st->open_since >= 0 && (st->fd < 0 || wants_input(st)))
        timeout = earliest(timeout, st->open_since + replay_open_line_ms, st->now);
    if (stopping(st))
        timeout = earliest(timeout, st->last_progress + replay_stop_grace_ms, st->now);
    int read_fd = wants_input(st) ? st->fd : -1;
    int write_fd = !st->holding && console_pending() ? console_fd() : -1;
    if (wait_for_descriptors(read_fd, write_fd, timeout, &st->run->signals->wait_mask) != 0) {
        // Waiting again would fail again, at once, for ever.
        perror(program_name);
        die("Unable to wait for the compiler's output!");
    }
}

// Passes on what the signals asked, stops for the terminal, and sees
// whether the compiler has ended.
static void take_signals(replay_state *st)
{
    signal_state *signals = st->run->signals;
    // Its id may be another's once reaped.
    act_on_signals(signals, st->child_done ? 0 : st->run->child);
    if (signals->stop_for_terminal) {
        console_suspend();
        if (stop_for_terminal(signals) != 0) {
            perror(program_name);
            die("Unable to stop for the terminal!");
        }
        console_resume();
    }
    // While output flows, its end is what matters; the compiler is looked
    // at when there is a pause.
    if (!st->child_done && (!st->progress || st->fd < 0))
        st->child_done = command_ended(st->run->child, &st->outcome->status, &st->outcome->ended_by);
}

// Reads what the pipe holds, and hands the lines on; closes the pipe once
// every writer has, or once asked to stop and enough is shown.
static void read_pipe(replay_state *st)
{
    st->drained = st->fd < 0;
    if (!wants_input(st)) {
        if (stopping(st))
            stop_reading(st);  // the output takes nothing more in any case
        return;
    }
    size_t room;
    char *space = lines_space(&st->lines, &room);
    if (!space)
        die("Out of memory!");
    long n = stream_read(st->fd, space, room);
    st->drained = n <= 0;
    if (n > 0) {
        lines_added(&st->lines, (size_t)n);
        st->held += (size_t)n;
        replay_read(st, st->now);
        st->progress = 1;
        if (stopping(st))
            st->read_after_stop += (size_t)n;
    }
    if (n == 0 || (stopping(st) && (n < 0 || st->read_after_stop >= replay_hold_bytes)))
        stop_reading(st);
}

// What the hold kept waits in the console, to go out as one block from
// the next write on, whole among other runs however many writes it takes.
static void end_hold(replay_state *st)
{
    st->holding = 0;
    console_block();
}

// The hold ends when its time is up, its limit read, or the compiler done
// and what it wrote read: to the pipe's end, so that the last line and the
// recap go out in the block's turn, or to a pause, as something the
// compiler left running may keep the pipe open. A line left open shows
// once its time is up, but only when the rest of it is not already
// waiting in the pipe.
static void run_timers(replay_state *st)
{
    if (st->holding && ((st->child_done && (st->fd < 0 || st->drained)) ||
                        st->now - st->start >= replay_hold_ms || st->held >= replay_hold_bytes))
        end_hold(st);
    if (!st->holding && st->drained && st->open_since >= 0 &&
        st->now - st->open_since >= replay_open_line_ms) {
        show_open_line(st);
        st->open_since = -1;
    }
}

// After the output: the recap, when a message scrolled out of view, then
// the workflow commands. A run asked to stop adds nothing.
static void write_glance(replay_state *st)
{
    if (st->run->signals->stop_signal)
        return;
    // A run that found others on its output at one of its turns, or finds
    // one there now, recaps no more than its share of what was shown.
    if (recap_wanted(&st->recap, st->recap_on && !console_shared(), st->run->glance->inner_run,
                     st->rows)) {
        recap_text text;
        recap_write(&st->recap, &text);
        for (size_t i = 0; i < text.count; i++) {
            line_reading reading = read_line_as(text.lines[i].text, text.lines[i].kind);
            write_coloured(st, text.lines[i].text, text.lines[i].length, &reading, text.lines[i].folder);
        }
        recap_text_free(&text);
    }
    if (st->annotate) {
        size_t n;
        char *commands = annotations_write(&st->annotations, &n);
        if (commands)
            cwrite(commands, n);
        free(commands);
    }
    // The build's status is the compiler's: a summary that cannot be
    // written is said, and the build goes on as it went.
    const char *path = st->run->glance->summary_path;
    if (st->annotations.summary && summary_append(&st->summary, path) != 0) {
        char *shown = shown_text(path);
        fprintf(stderr, "%s: GITHUB_STEP_SUMMARY: %s: %s\n", program_name, shown, strerror(errno));
        free(shown);
    }
}

// Sends on what waits for the output, and the last line once nothing more
// can come; a reader that went away ends the reading as at the end of any
// pipe.
static void write_output(replay_state *st)
{
    if (st->fd < 0 && st->child_done && !st->at_end) {
        replay_last_line(st);
        restore_text_colour();
        write_glance(st);
        // What is still to go out, the recap with it, goes as one block:
        // a recap among other runs' lines would be no one's.
        console_block();
        st->at_end = 1;
    }
    // Asked to stop, a write that waits must come back to look at the
    // compiler, and once it has ended must give up in time.
    int within = stopping(st) ? earliest(-1, st->last_progress + replay_stop_grace_ms, st->now)
                 : st->run->signals->stop_signal ? replay_stop_check_ms : 0;
    if (!st->holding && console_pending() && (!stopping(st) || within > 0) && console_send(within) > 0)
        st->progress = 1;
    if (console_error() == EPIPE && !st->outcome->reader_gone) {
        st->outcome->reader_gone = 1;
        stop_reading(st);
    }
    if (st->progress)
        st->last_progress = st->now;
}

// Every writer has closed the pipe, the compiler has ended and all is
// out; or, asked to stop, the output took nothing for the grace time.
static int replay_finished(const replay_state *st)
{
    if (st->child_done && st->fd < 0 && (console_pending() == 0 || st->outcome->reader_gone))
        return 1;
    return stopping(st) && st->at_end && st->now - st->last_progress >= replay_stop_grace_ms;
}

// What the glance asks of a run's lines.
struct glance_needs {
    int use_colour;
    int recap_on;
    int links;
    int annotate;
    int marks_out;
};

static glance_needs needs_of(const replay_glance *glance)
{
    glance_needs n;
    n.use_colour = stdout_wants_colour();
    n.recap_on = n.use_colour && isatty(STDOUT_FILENO) && !glance->inner_run &&
                 !glance->shared_output;
    // Links only where a terminal shows them and can: a pipe's reader may
    // be any program, colour forced or not.
    n.links = n.use_colour && stdout_takes_links() && glance->links.style != LINKS_NONE;
    n.annotate = glance->annotate;
    n.marks_out = glance->marks_out != 0;
    return n;
}

static int needs_lines(const glance_needs *n)
{
    return n->links || n->annotate || n->recap_on || n->marks_out;
}

int replay_reads_lines(const replay_glance *glance)
{
    glance_needs needs = needs_of(glance);
    return needs_lines(&needs);
}

void replay_live(const replay_run *run, replay_outcome *outcome)
{
    memset(outcome, 0, sizeof *outcome);
    replay_state st;
    memset(&st, 0, sizeof st);
    st.run = run;
    st.outcome = outcome;
    if (lines_open(&st.lines) != 0)
        die("Out of memory!");
    st.colouring = run->colouring;
    st.fd = run->pipe_fd;
    st.holding = run->hold;
    st.start = st.now = st.last_progress = monotonic_ms();
    st.open_since = -1;
    const replay_glance *glance = run->glance;
    glance_needs needs = needs_of(glance);
    st.use_colour = needs.use_colour;
    st.annotate = needs.annotate;
    st.recap_on = needs.recap_on;
    st.links = needs.links ? &glance->links : 0;
    link_paths paths = {};
    st.kept_paths = &paths;
    st.marks_out = glance->marks_out;
    st.marks_in = glance->marks_in ? glance->marks_in : "";
    st.take_lines = needs_lines(&needs);
    st.per_line = st.annotate || st.marks_out;
    folders_open(&st.folders, glance->working_folder);
    // The size the run began with, for rows and columns alike: a line's
    // rows are counted as it is written.
    int columns = 0;
    if (st.recap_on)
        terminal_size(console_fd(), &st.rows, &columns);
    recap_open(&st.recap, columns);
    annotations_open(&st.annotations, glance->workspace, glance->real_workspace);
    summary_open(&st.summary, glance->server, glance->repository, glance->sha);
    if (st.annotate && glance->summary_path)
        st.annotations.summary = &st.summary;

    for (;;) {
        wait_for_work(&st);
        take_signals(&st);
        st.now = monotonic_ms();
        st.progress = 0;
        read_pipe(&st);
        run_timers(&st);
        write_output(&st);
        if (replay_finished(&st))
            break;
    }
    stop_reading(&st);
    lines_close(&st.lines);
    annotations_close(&st.annotations);
    summary_close(&st.summary);
    recap_close(&st.recap);
    folders_close(&st.folders);
    link_paths_free(&paths);
    text_buffer_free(&st.scratch);
    // A reader that went away is no failure to report, whenever it went.
    int err = console_error();
    outcome->write_error = err == EPIPE ? 0 : err;
}
