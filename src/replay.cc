#include "replay.h"

#include <errno.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "annotation.h"
#include "ci_azure.h"
#include "ci_formats.h"
#include "ci_gitlab.h"
#include "ci_reading.h"
#include "classify.h"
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

// The CI formats' part of the state, made only when one is on.
struct replay_ci {
    ci_formats_t formats;
    ci_reader reader;
    out_buffer log;          // what goes into the log after the lines taken
    int guard;               // on Azure: commands in quoted source are broken
    int under_message;       // the line before was a message with a place
    out_buffer guarded;
    int sections_on;         // on GitLab: make's folders as sections of the log
    gitlab_sections sections;
    out_buffer section;
};

// The loop's state, shared by its steps.
struct replay_state {
    // First, below the rest on the stack, and set up only for a run that
    // uses them: 20 KiB whose pages a run without them never touches, each
    // page a fault at start.
    folder_stack folders;    // while take_lines
    recap_t recap;           // while recap_on
    summary_t summary;       // while annotate
    char mark_folder[PATH_MAX];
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
    int lines_left;          // whole lines wait to be coloured, for room in
                             // what waits for the output
    int at_end;              // the last line and the normal colour are out
    int writes_here;         // asked to stop: no more writes behind
    long long start;
    long long now;           // when this round began
    long long open_since;    // when the line not ended yet began, or -1
    long long last_progress;
    int progress;            // this round read or wrote something
    int drained;             // this round found the pipe empty or closed
    int move_lines;          // lines that need no change may be moved on
                             // from the pipe without a copy
    int enlarged;            // the pipes and the looks are a long run's
    size_t passed;           // bytes read or moved
    // The build at a glance: every line written goes through take_line
    // while anything here reads it.
    int take_lines;          // the recap, the annotations, links or marks
                             // read every line, and the folders it names
    int per_line;            // plain lines too are taken one by one
    text_buffer scratch;     // a line without its escapes, to find its file
    const char *marks_in;    // the token of the marks offered to the command, or ""
    const char *marks_out;   // the token of the marks this run writes, or null
    int recap_on;            // coloured onto a terminal, in no inner run, not
                             // shared with other runs
    int rows;                // the terminal's, 0 when it does not say
    int annotate;
    annotations_t *annotations;  // only while annotating: 12 KiB that a
                                 // run without them need not clear
    replay_ci *ci;           // null when no CI format other than GitHub's is on
    const link_format *links;   // null: no links
    link_paths *kept_paths;     // the paths links were made to lately
    // The last message that named no column, for the same words again
    // right under it (see message_again).
    uint64_t again_key;
    unsigned again;              // times it came again so far
    unsigned again_gap;          // plain lines since it
    int again_open;              // another with its words would be another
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

// How many times the same message came right before this one, 0 for a
// message of its own. A message that names no column cannot say which of
// the faults at its line it is: javac writes "cannot find symbol" once for
// each symbol, its source and a caret under each. The same words again
// with such lines between are another fault; again at once, after
// anything else of the build (another message, a tool's count, make's or
// a build tool's lines), or after many lines, a repeat, as a header's
// warning is from the next compile. Messages with a column are told apart
// by it.
static const unsigned again_gap_max = 8;
static unsigned message_again(replay_state *st, const char *line, size_t length,
                              const line_reading *reading)
{
    const char *plain;
    size_t plain_length;
    line_reading room;
    const line_reading *r = uncoloured(line, length, reading, &room, &st->scratch, &plain, &plain_length);
    if (r->kind == LINE_PLAIN) {
        if (st->again_open && ++st->again_gap > again_gap_max)
            st->again_open = 0;
        return 0;
    }
    bool columnless = (r->kind == LINE_ERROR || r->kind == LINE_WARNING) && !r->summary &&
                      r->located && !r->pointer && r->place.column == 0;
    if (!columnless) {
        st->again_open = 0;
        return 0;
    }
    uint64_t key = fingerprint_add(fingerprint_add(fingerprint_start(), r->kind == LINE_ERROR ? "E" : "W", 1),
                                   plain, plain_length);
    if (st->again_open && key == st->again_key) {
        if (st->again_gap > 0)
            st->again++;
    } else {
        st->again_key = key;
        st->again = 0;
    }
    st->again_open = 1;
    st->again_gap = 0;
    return st->again;
}

// seen: whether GitHub's annotations saw the message before, or -1 when
// they did not read it.
static void ci_hand_on(replay_state *st, const ci_message *m, int seen)
{
    if (seen >= 0)
        ci_formats_message_seen(&st->ci->formats, m, (distinct_result)seen, &st->ci->log);
    else
        ci_formats_message(&st->ci->formats, m, &st->ci->log);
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
    unsigned again = message_again(st, line, length, reading);
    if (st->recap_on)
        recap_line(&st->recap, line, length, reading, folder, again);
    if (st->annotate)
        annotations_line(st->annotations, line, length, reading, folder, again);
    if (st->ci) {
        // GitHub's annotations tell which messages are distinct, when on;
        // one only counted is read no further than its kind.
        ci_message m = {}, waited = {};
        int seen = st->annotate ? st->annotations->last_seen : -1;
        int details = seen < 0 || !ci_formats_counts_only(&st->ci->formats, (distinct_result)seen,
                                                          reading->kind);
        int found = ci_read(&st->ci->reader, line, length, reading, folder, details, &m, &waited);
        if (found & ci_read_waited)
            ci_hand_on(st, &waited, st->annotate ? st->annotations->waited_seen : -1);
        if (found & ci_read_message) {
            m.again = again;
            ci_hand_on(st, &m, seen);
        }
    }
    return folder;
}

// TeamCity's service messages, after the lines they tell of.
static void write_ci_log(replay_state *st)
{
    if (st->ci && st->ci->log.length) {
        cwrite(st->ci->log.bytes, st->ci->log.length);
        st->ci->log.length = 0;
    }
}

// Whether a line is an error, a warning or a note, read without the
// compiler's colours when it has them; *located: one with a place.
static bool message_line(replay_state *st, const char *line, size_t length, const line_reading *reading,
                         bool *located)
{
    const char *plain;
    size_t plain_length;
    line_reading room;
    if (reading->kind == LINE_COLOURED)
        reading = uncoloured(line, length, reading, &room, &st->scratch, &plain, &plain_length);
    line_kind kind = reading->kind;
    bool message = kind == LINE_ERROR || kind == LINE_WARNING || kind == LINE_NOTE;
    *located = message && reading->located;
    return message;
}

// On Azure a message, the line under one with a place (where clang before
// 16 quotes the source line bare), or a line that quotes source, goes out
// with its commands broken: returns 1 and the line as it goes out.
static int guarded(replay_state *st, const char **line, size_t *length, const line_reading *reading)
{
    if (!st->ci || !st->ci->guard)
        return 0;
    bool located;
    bool message = message_line(st, *line, *length, reading, &located);
    bool under = st->ci->under_message;
    st->ci->under_message = located;
    if (!memchr(*line, '#', *length) || !azure_guard(*line, *length, message || under, &st->ci->guarded))
        return 0;
    *line = st->ci->guarded.bytes;
    *length = st->ci->guarded.length;
    return 1;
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
    if (st->links && folder && reading->located && !holds_escape(line, length, reading)) {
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
static const line_reading continued_line = {LINE_PLAIN, false, false, false, {0, 0, 0, 0, 0, 0}, 0};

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
    int section = 0;
    if (st->ci && st->ci->sections_on) {
        st->ci->section.length = 0;
        section = gitlab_section_line(&st->ci->sections, line, length, (unsigned long)time(0),
                                      &st->ci->section);
    }
    const char *shown = line;
    // A guarded line is read as it came, and written with nothing to link.
    if (guarded(st, &shown, &length, &reading))
        reading.located = false;
    if (section == 1) {
        // The line is the section's header.
        cwrite(st->ci->section.bytes, st->ci->section.length);
    } else if (st->use_colour) {
        write_coloured(st, shown, length, &reading, folder);
    } else {
        cwrite(shown, length);
        cputs("\n");
    }
    if (section == 2)
        cwrite(st->ci->section.bytes, st->ci->section.length);
    write_ci_log(st);
}

// How much coloured output may wait before more lines are made into it:
// a link can be thousands of times the bytes of its location, so a read,
// or a held block, is coloured a piece at a time as the output takes it.
// Beside a write going on behind, console_queue_bytes are made ready.
static const size_t queued_bytes = console_queue_bytes;

static size_t output_room(const replay_state *st)
{
    return st->holding ? replay_hold_bytes : queued_bytes;
}

// A piece of a line that is shown before its end, or the rest of one.
static void write_open_piece(replay_state *st, const char *bytes, size_t n)
{
    if (st->ci && st->ci->guard && azure_guard_piece(bytes, n, &st->ci->guarded))
        cwrite(st->ci->guarded.bytes, st->ci->guarded.length);
    else
        cwrite(bytes, n);
}

// The whole lines read so far, as far as there is room for them; whether
// there were any.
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
    while (!(st->lines_left = console_queued() >= output_room(st)) &&
           lines_next(&st->lines, &line, &length)) {
        any = 1;
        blanks_for_tabs(line, length);
        if (st->line_open) {
            write_open_piece(st, line, length);
            cputs("\n");
            bool relative;
            take_line(st, line, length, &continued_line, 0, &relative);
            write_ci_log(st);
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
        write_open_piece(st, bytes, n);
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
        if (st->line_open)
            write_open_piece(st, bytes, n);
        else
            cwrite(bytes, n);
        cputs("\n");
    }
    write_ci_log(st);
}

// Takes the bytes just read, or the lines of them left for room.
static void replay_read(replay_state *st, long long now)
{
    if (replay_lines(st))
        st->open_since = -1;  // what is left began in these bytes
    if (st->lines_left)
        return;
    // The rest of a shown line goes out as it comes; a line too long to
    // hold goes out as it stands, or memory would fill.
    if (st->line_open || lines_pending(&st->lines) >= replay_long_line_bytes ||
        lines_full(&st->lines, replay_long_line_bytes))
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
    if (st->fd < 0 || st->lines_left)
        return 0;
    return st->holding ? st->held < replay_hold_bytes : console_queued() < queued_bytes;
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
    int write_fd = -1, ended_fd = -1;
    if (!st->holding && console_pending())
        console_wait_fds(&write_fd, &ended_fd);
    if (wait_for_descriptors(read_fd, write_fd, ended_fd, timeout, &st->run->signals->wait_mask) != 0) {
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

// A plain run alone in a pipe: whole lines that need no change (no tab to
// turn into blanks, no CR to take out) go from the compiler's pipe to the
// output within the system, huecap only looking at them first. Once a run
// has shown itself a long one, its pipes are made 1 MiB and it looks at
// up to 256 KiB at a time: the fewest calls and wake-ups. A compile's few
// lines leave the pipes as they are, as pipes of that size spend the
// user's quota of pipe memory, past which the system gives every new pipe
// of the user's a few KiB; a size refused leaves a pipe as it is, and
// looks no larger than the output takes at once.
static const size_t moved_after_bytes = 1024 * 1024;
static const size_t moved_pipe_bytes = 1024 * 1024;
static const size_t moved_look_bytes = 256 * 1024;

// Makes the pipes and the looks larger for a long run.
static void enlarge_for_moving(replay_state *st)
{
    st->enlarged = 1;
    enlarge_pipe(st->fd, moved_pipe_bytes);
    size_t out = enlarge_pipe(console_fd(), moved_pipe_bytes);
    size_t look = out < moved_look_bytes ? out : moved_look_bytes;
    if (look > line_block_size && lines_set_block(&st->lines, look) != 0)
        die("Out of memory!");
}

// The length of the whole lines at the start of p[0..n) that need no
// change.
static size_t unchanged_lines(const char *p, size_t n)
{
    const char *tab = (const char *)memchr(p, '\t', n);
    if (tab)
        n = (size_t)(tab - p);
    const char *cr = (const char *)memchr(p, '\r', n);
    if (cr)
        n = (size_t)(cr - p);
    const char *nl = last_newline(p, n);
    return nl ? (size_t)(nl - p) + 1 : 0;
}

// The length of the whole lines of p[0..n) through the last one that needs
// a change; 0 when none does.
static size_t through_last_changed(const char *p, size_t n)
{
    const char *nl = last_newline(p, n);
    if (!nl)
        return 0;
    n = (size_t)(nl - p);
    while (n > 0 && p[n - 1] != '\t' && p[n - 1] != '\r')
        n--;
    if (n == 0)
        return 0;
    return (size_t)((const char *)memchr(p + n, '\n', (size_t)(nl - p) + 1 - n) - p) + 1;
}

// Reads what the pipe holds into space as stream_read does, or moves the
// whole lines at its front that need no change on to the output, telling
// of them in *moved. Only what cannot be moved is read: the rest of a line
// begun in the buffer, lines that need a change, a line not ended yet, or
// what the output takes no more of now.
static long read_or_move(replay_state *st, char *space, size_t room, int *moved)
{
    *moved = 0;
    if (!st->move_lines || st->holding || st->run->signals->stop_signal || !console_can_move())
        return stream_read(st->fd, space, room);
    if (!st->enlarged && st->passed >= moved_after_bytes) {
        enlarge_for_moving(st);
        space = lines_space(&st->lines, &room);
        if (!space)
            die("Out of memory!");
    }
    // A line longer than a look makes the buffer larger, not the look.
    long n = peek_pipe(st->fd, space, room < st->lines.block ? room : st->lines.block);
    if (n < 0 && errno != EAGAIN)
        st->move_lines = 0;  // the system cannot
    if (n < 0)
        return st->move_lines ? -1 : stream_read(st->fd, space, room);
    if (n == 0)
        return stream_read(st->fd, space, room);  // the end, or bytes just come
    size_t looked = (size_t)n;
    const char *nl = (const char *)memchr(space, '\n', looked);
    // A line begun in the buffer ends with the bytes read, not moved.
    if (lines_pending(&st->lines) || st->lines.pending_cr)
        return stream_read(st->fd, space, nl ? (size_t)(nl - space) + 1 : room);
    size_t whole = unchanged_lines(space, looked);
    if (whole == 0) {
        size_t changed = through_last_changed(space, looked);
        return stream_read(st->fd, space, changed ? changed : room);
    }
    long m = console_move(st->fd, space, whole);
    if (m <= 0)
        return stream_read(st->fd, space, room);  // the output is full, or failed
    // The rest stays in the pipe, to be looked at with what comes after it.
    *moved = 1;
    st->passed += (size_t)m;
    return -1;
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
    int moved;
    long n = read_or_move(st, space, room, &moved);
    st->drained = n <= 0 && !moved;
    // A script that follows the JSON lines gets what came before a pause.
    if (st->drained && st->ci)
        ci_formats_flush(&st->ci->formats);
    if (moved)
        st->progress = 1;
    if (n > 0) {
        lines_added(&st->lines, (size_t)n);
        st->held += (size_t)n;
        st->passed += (size_t)n;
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
                        st->now - st->start >= replay_hold_ms || st->held >= replay_hold_bytes ||
                        console_pending() >= replay_hold_bytes))
        end_hold(st);
    if (!st->holding && st->drained && !st->lines_left && st->open_since >= 0 &&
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
        char *commands = annotations_write(st->annotations, &n);
        if (commands)
            cwrite(commands, n);
        free(commands);
    }
    if (st->ci && st->ci->sections_on)
        gitlab_sections_end(&st->ci->sections, (unsigned long)time(0), &st->ci->log);
    if (st->ci) {
        ci_message waited = {};
        if (ci_read_end(&st->ci->reader, &waited))
            ci_hand_on(st, &waited, st->annotate ? st->annotations->waited_seen : -1);
        ci_formats_end(&st->ci->formats, st->outcome->status, &st->ci->log);
        write_ci_log(st);
    }
    // The build's status is the compiler's: a summary that cannot be
    // written is said, and the build goes on as it went.
    const char *path = st->run->glance->summary_path;
    if (st->annotate && st->annotations->summary && summary_append(&st->summary, path) != 0) {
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
    if (st->lines_left)
        replay_read(st, st->now);
    if (st->fd < 0 && st->child_done && !st->lines_left && !st->at_end) {
        replay_last_line(st);
        restore_text_colour();
        write_glance(st);
        // What is still to go out, the recap with it, goes as one block:
        // a recap among other runs' lines would be no one's.
        console_block();
        st->at_end = 1;
    }
    // Asked to stop, a write that waits must come back to look at the
    // compiler, and once it has ended must give up in time: a write behind
    // would show nothing of what it took until its end.
    if (st->run->signals->stop_signal && !st->writes_here) {
        st->writes_here = 1;
        if (console_write_here())
            st->progress = 1;
    }
    int within = stopping(st) ? earliest(-1, st->last_progress + replay_stop_grace_ms, st->now)
                 : st->run->signals->stop_signal ? replay_stop_check_ms : 0;
    // Progress is when the bytes went, not when the round began: a write
    // can wait most of the grace.
    if (!st->holding && console_pending() && (!stopping(st) || within > 0) && console_send(within) > 0) {
        st->progress = 1;
        st->now = monotonic_ms();
    }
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
    if (st->child_done && st->fd < 0 && st->at_end &&
        (console_pending() == 0 || st->outcome->reader_gone))
        return 1;
    return stopping(st) && (st->at_end || st->lines_left) &&
           st->now - st->last_progress >= replay_stop_grace_ms;
}

// What the glance asks of a run's lines.
struct glance_needs {
    int use_colour;
    int recap_on;
    int links;
    int annotate;
    int marks_out;
    int ci;
};

static glance_needs needs_of(const replay_glance *glance, const output_t *output)
{
    glance_needs n;
    n.use_colour = output->colour;
    n.recap_on = n.use_colour && output->is_terminal && !glance->inner_run &&
                 !glance->shared_output;
    // Links only where a terminal shows them and can: a pipe's reader may
    // be any program, colour forced or not.
    n.links = n.use_colour && output->links && glance->links.style != LINKS_NONE;
    n.annotate = glance->annotate;
    n.marks_out = glance->marks_out != 0;
    n.ci = glance->ci != 0;
    return n;
}

static int needs_lines(const glance_needs *n)
{
    return n->links || n->annotate || n->recap_on || n->marks_out || n->ci;
}

int replay_reads_lines(const replay_glance *glance, const output_t *output)
{
    glance_needs needs = needs_of(glance, output);
    return needs_lines(&needs);
}

void replay_live(const replay_run *run, replay_outcome *outcome)
{
    memset(outcome, 0, sizeof *outcome);
    replay_state st;
    memset(&st.run, 0, sizeof st - offsetof(replay_state, run));
    st.run = run;
    st.outcome = outcome;
    console_open(run->output, &run->signals->write_mask);
    st.colouring = run->colouring;
    st.fd = run->pipe_fd;
    st.holding = run->hold;
    if (lines_open(&st.lines) != 0)
        die("Out of memory!");
    st.start = st.now = st.last_progress = monotonic_ms();
    st.open_since = -1;
    const replay_glance *glance = run->glance;
    glance_needs needs = needs_of(glance, run->output);
    st.use_colour = needs.use_colour;
    st.annotate = needs.annotate;
    st.recap_on = needs.recap_on;
    st.links = needs.links ? &glance->links : 0;
    link_paths paths;
    if (st.links)
        memset(&paths, 0, sizeof paths);
    st.kept_paths = &paths;
    st.marks_out = glance->marks_out;
    st.marks_in = glance->marks_in ? glance->marks_in : "";
    st.take_lines = needs_lines(&needs);
    st.per_line = st.annotate || st.marks_out || needs.ci;
    // Lines moved without a copy pass no one who reads them.
    st.move_lines = !st.use_colour && !st.holding && !st.take_lines && !st.per_line && console_may_move();
    if (st.take_lines)
        folders_open(&st.folders, glance->working_folder);
    // The size the run began with, for rows and columns alike: a line's
    // rows are counted as it is written.
    int columns = 0;
    if (st.recap_on) {
        st.rows = run->output->rows;
        columns = run->output->columns;
        recap_open(&st.recap, columns);
    }
    if (st.annotate) {
        st.annotations = (annotations_t *)malloc(sizeof *st.annotations);
        if (!st.annotations)
            die("Out of memory!");
        annotations_open(st.annotations, glance->workspace, glance->real_workspace);
        summary_open(&st.summary, glance->server, glance->repository, glance->sha);
    }
    if (needs.ci) {
        st.ci = (replay_ci *)calloc(1, sizeof *st.ci);
        if (!st.ci)
            die("Out of memory!");
        ci_formats_open(&st.ci->formats, glance->ci);
        ci_reader_open(&st.ci->reader, glance->tool);
        st.ci->guard = glance->ci->azure;
        st.ci->sections_on = glance->ci->gitlab_sections;
    }
    if (st.annotate && glance->summary_path)
        st.annotations->summary = &st.summary;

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
    if (st.annotate) {
        annotations_close(st.annotations);
        free(st.annotations);
        summary_close(&st.summary);
    }
    if (st.ci) {
        ci_formats_close(&st.ci->formats);
        ci_reader_close(&st.ci->reader);
        out_free(&st.ci->log);
        out_free(&st.ci->guarded);
        out_free(&st.ci->section);
        free(st.ci);
    }
    if (st.recap_on)
        recap_close(&st.recap);
    if (st.take_lines)
        folders_close(&st.folders);
    if (st.links)
        link_paths_free(&paths);
    text_buffer_free(&st.scratch);
    // A reader that went away is no failure to report, whenever it went.
    int err = console_error();
    outcome->write_error = err == EPIPE ? 0 : err;
}
