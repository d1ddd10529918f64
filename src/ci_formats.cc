/*
 * Takes a run's errors, warnings and notes one at a time and turns the distinct ones into the
 * formats that are on. ci_formats_message makes a fingerprint and hands on to
 * ci_formats_message_seen, which adds TeamCity's lines to the log at once, gathers Azure's for the
 * end and puts GitLab's and Buildkite's items into spools. For SARIF and the JSON lines a message
 * waits in held for its notes until complete() renders them together. ci_formats_end then merges
 * the spools into the report files, sends the annotation and adds the closing log lines.
 * ci_formats_open must come first, and ci_formats_close releases what the others gathered.
 */
#include "ci_formats.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ci_buildkite.h"
#include "ci_jsonl.h"
#include "ci_report_file.h"
#include "ci_system.h"
#include "ci_teamcity.h"
#include "report.h"
#include "text.h"

namespace {

// Appends at most max bytes of t to b. The result carries its offset in b where a pointer belongs,
// since b may move while it grows; it can't be read until hold() has added the buffer's address.
ci_text copy_into(out_buffer *b, ci_text t, size_t max)
{
    size_t n = cut_between_characters(t.bytes, t.length, max);
    size_t at = b->length;
    out_add(b, t.bytes, n);
    return ci_text{(const char *)(uintptr_t)at, n};
}

// A message copied into h, its texts pointing into h's bytes.
void hold(ci_held *h, const ci_message *m)
{
    // Emptying the buffer keeps its memory for the next message, but overwrites the texts of the
    // last one held here, so nothing may still point to them.
    h->bytes.length = 0;
    h->message = *m;
    ci_text *texts[] = {&h->message.path, &h->message.code, &h->message.text, &h->message.tool};
    for (ci_text *t : texts)
        *t = copy_into(&h->bytes, *t, ci_text_max);
    out_add(&h->bytes, "", 0);
    // The address is final only once all four texts are in. With a path of 5 bytes and a code of
    // 4, the offsets 0, 5 and 9 of path, code and text become pointers here.
    for (ci_text *t : texts)
        t->bytes = h->bytes.bytes + (uintptr_t)t->bytes;
}

// The path relative to folder when inside it.
ci_text relative(const char *folder, ci_text path)
{
    // The result shares the path's memory and is not a copy. If ci_inside points 3 bytes into a
    // path of 8, the last 5 bytes are returned; with a null folder, or a path outside it, the path
    // comes back as given.
    const char *inside = folder ? ci_inside(folder, path.bytes, path.length) : 0;
    return inside ? ci_text{inside, path.length - (size_t)(inside - path.bytes)} : path;
}

// Failures are gathered in f->problems, not logged at once, because some happen where no log is at
// hand, as in ci_formats_open. ci_formats_end adds them to the log.
void problem(ci_formats_t *f, const char *what, const char *path, const char *why)
{
    out_text(&f->problems, "huecap: ");
    out_text(&f->problems, what);
    out_char(&f->problems, ' ');
    char *shown = shown_text(path);
    out_text(&f->problems, shown);
    free(shown);
    out_text(&f->problems, " not written: ");
    out_text(&f->problems, why);
    out_char(&f->problems, '\n');
}

// Turns the result of report_merge into a line for the user: below 0 is a failure told by errno,
// above 0 a file that isn't ours, and 0 adds nothing. ELOOP gets words of its own only when within
// is not 0, that is for a path from the profile.
void merged(ci_formats_t *f, const char *what, const char *path, size_t within, int result)
{
    if (result < 0 && within && errno == ELOOP)
        problem(f, what, path, "a symbolic link on the path the profile gives, refused");
    else if (result < 0)
        problem(f, what, path, strerror(errno));
    else if (result > 0)
        problem(f, what, path, "the file is no report of huecap's, and is left as it is");
}

// The callers ignore the result: whether a format takes part is decided later by its spool's fd,
// so one that fails here leaves the others working.
int open_spool(ci_formats_t *f, report_spool *s, const char *what, const char *path)
{
    if (spool_open(s) == 0)
        return 1;
    problem(f, what, path, strerror(errno));
    return 0;
}

// Whether the JSON lines may go on at the end of fd: a pipe, a device or
// an empty file takes them, a file only when its first line is one of
// ours, as every line of ours starts the same.
bool jsonl_ours(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return true;
    // The 12 bytes before the first message's text; the array's closing zero is not compared.
    // jsonl_message must go on starting its lines this way, or a later run would refuse its own
    // file.
    static const char start[] = "{\"message\":\"";
    char first[sizeof start - 1];
    // A file shorter than the 12 bytes gives a short read and so counts as someone else's.
    return ci_read_at(fd, first, sizeof first, 0) == (long)sizeof first &&
           memcmp(first, start, sizeof first) == 0;
}

// Sends the waiting JSON lines and empties the buffer, whether or not the write succeeded.
void write_jsonl(ci_formats_t *f)
{
    if (f->jsonl_fd >= 0 && f->jsonl.length &&
        ci_write_all(f->jsonl_fd, f->jsonl.bytes, f->jsonl.length) != 0) {
        // The reason is taken from errno before close() can change it. With jsonl_fd at -1,
        // complete() makes no more lines, so a broken pipe is told once and not for every chunk.
        problem(f, "the JSON lines", f->settings.jsonl, strerror(errno));
        close(f->jsonl_fd);
        f->jsonl_fd = -1;
    }
    // Lines that could not be written are dropped too, which keeps the memory bounded.
    f->jsonl.length = 0;
}

// The message held, with its notes, is complete.
void complete(ci_formats_t *f)
{
    // Nothing is held when neither SARIF nor the JSON lines are on, or when the last message was a
    // repeat or over the limit.
    if (!f->held_count)
        return;
    const ci_message *m = &f->held[0].message;
    ci_message notes[ci_notes_max];
    // Slot 0 is the message and the slots after it are its notes, so held[1] becomes notes[0].
    // These are shallow copies whose texts stay in the held buffers, good until the next hold().
    for (size_t i = 1; i < f->held_count; i++)
        notes[i - 1] = f->held[i].message;
    size_t note_count = f->held_count - 1;
    if (f->sarif.fd >= 0) {
        f->scratch.length = 0;
        sarif_result(&f->scratch, m, notes, note_count);
        spool_element(&f->sarif, f->scratch.bytes, f->scratch.length);
        // Rules are gathered beside the results because they belong in the report's tail, which
        // sarif_tail_of writes at the end of the run.
        if (m->code.length)
            sarif_add_rule(&f->sarif_rules, m->code.bytes, m->code.length);
    }
    if (f->jsonl_fd >= 0)
        jsonl_message(&f->jsonl, m, notes, note_count);
    // The slots are free again, and a note that comes after this finds no message to join.
    f->held_count = 0;
    if (f->jsonl.length >= ci_jsonl_chunk)
        write_jsonl(f);
}

// GitLab's report: a JSON array; nothing in its tail tells one build's
// from another's, and GitLab starts each job in a clean work tree.
int gitlab_tail(void *, const char *old, size_t old_length, out_buffer *tail)
{
    // With no old report, old is null and a fresh tail is made. An old tail must be exactly the
    // three bytes this function writes; otherwise 0 declines it.
    if (old && !(old_length == 3 && memcmp(old, "\n]\n", 3) == 0))
        return 0;
    out_text(tail, "\n]\n");
    return 1;
}

// When fewer bytes are at hand than text has, only those are compared: "[\n" passes for "[\n]\n",
// and no bytes at all pass for anything.
bool begins(const char *start, size_t n, const char *text)
{
    size_t k = strlen(text);
    return n >= k ? memcmp(start, text, k) == 0 : memcmp(start, text, n) == 0;
}

// Our report is either an empty array or one whose first issue opens with "description", so that
// key has to stay first in gitlab_issue.
int gitlab_ours(const char *start, size_t n)
{
    return begins(start, n, "[\n]\n") || begins(start, n, "[\n{\"description\":");
}

int sarif_ours(const char *start, size_t n)
{
    return begins(start, n, sarif_head);
}

// Carried between the two SARIF callbacks: sarif_tail_of fills old, and sarif_elements reads the
// base URI from it. The tail therefore has to be settled before the elements are passed through.
struct sarif_join {
    ci_formats_t *f;
    sarif_tail old;
};

int sarif_tail_of(void *context, const char *old, size_t old_length, out_buffer *tail)
{
    sarif_join *join = (sarif_join *)context;
    ci_formats_t *f = join->f;
    // Each call starts from an empty tail, so calling it again does not add the counts and rules
    // twice.
    sarif_tail_free(&join->old);
    if (old) {
        // Runs join one report only when the build key matches in length and in every byte. A
        // report of another build, or a tail that can't be read, gives 0.
        if (!sarif_read_tail(old, old_length, &join->old) ||
            join->old.build.length != strlen(f->settings.build) ||
            memcmp(join->old.build.bytes, f->settings.build, join->old.build.length) != 0) {
            sarif_tail_free(&join->old);
            return 0;
        }
    } else {
        out_buffer base = {};
        const char *root = f->settings.sarif_root ? f->settings.sarif_root : f->settings.base;
        sarif_file_uri(&base, root, strlen(root));
        // The base has to name a folder, so it ends in a slash: a URI ending in "/src" becomes
        // "/src/", while that of the root folder keeps the one it has.
        if (base.length == 0 || base.bytes[base.length - 1] != '/')
            out_char(&base, '/');
        out_add(&join->old.base_uri, base.bytes, base.length);
        out_free(&base);
        out_text(&join->old.build, f->settings.build);
    }
    // Adds this run's count to that of the runs before, so the tail tells the total for the build.
    join->old.left_out += f->left_out[0] + f->left_out[1];
    for (size_t i = 0; i < f->sarif_rules.rule_count; i++) {
        // The rules were kept as JSON without quotes: taken back as such.
        const out_buffer *r = &f->sarif_rules.rules[i];
        bool known = false;
        // A rule that an earlier run already listed is not listed twice. With old rules A and B
        // and this run's B and C, the tail gets A, B, C; past sarif_rules_max new ones are
        // dropped.
        for (size_t k = 0; k < join->old.rule_count && !known; k++)
            known = join->old.rules[k].length == r->length &&
                    memcmp(join->old.rules[k].bytes, r->bytes, r->length) == 0;
        if (!known && join->old.rule_count < sarif_rules_max)
            out_add(&join->old.rules[join->old.rule_count++], r->bytes, r->length);
    }
    sarif_write_tail(&join->old, f->settings.version, tail);
    return 1;
}

// Makes an element's paths relative to the base that the tail states, which is the first run's
// when several runs join.
void sarif_elements(void *context, const char *line, size_t length, out_buffer *out)
{
    sarif_join *join = (sarif_join *)context;
    out_add(&join->old.base_uri, "", 0);
    sarif_relative(line, length, join->old.base_uri.bytes, out);
}

// Builds one annotation from the two spools, errors before warnings, so that when room runs short
// the warnings are the first to go.
void end_buildkite(ci_formats_t *f, out_buffer *log)
{
    // The body goes to a file of its own as it is made, for the agent to
    // read: it is a MiB at most, and memory is not.
    report_spool body;
    if (spool_open(&body) != 0) {
        problem(f, "the annotation", "of Buildkite", strerror(errno));
        return;
    }
    char counts[128];
    size_t n = (size_t)counted(counts, sizeof counts, f->distinct[0], "error", "errors");
    n += (size_t)snprintf(counts + n, sizeof counts - n, ", ");
    counted(counts + n, sizeof counts - n, f->distinct[1], "warning", "warnings");
    spool_bytes(&body, "**huecap**: ", 12);
    spool_bytes(&body, counts, strlen(counts));
    spool_bytes(&body, "\n\n", 2);
    // The 12 bytes of the heading and the 2 newlines, plus the counts. It follows the body's size
    // by hand and must change with the three writes above.
    size_t size = 14 + strlen(counts);
    // Starts from the messages that never reached a spool; those that don't fit below are added,
    // so the closing line covers both.
    unsigned long left[2] = {f->left_out[0], f->left_out[1]};
    const size_t room = buildkite_body_max - 256;   // for the line of what was left out
    out_buffer line = {};
    for (int which = 0; which < 2; which++) {
        report_spool *s = &f->buildkite[which];
        spool_flush(s);
        if (s->fd < 0 || s->error)
            continue;
        // The spool's lines go in while they fit.
        char chunk[16384];
        off_t at = 0;
        ssize_t k;
        while ((k = ci_read_at(s->fd, chunk, sizeof chunk, (long long)at)) > 0) {
            at += k;
            // A line may be split between two chunks. Its first part waits in line until the next
            // read brings the newline, so an item goes in whole or not at all.
            for (const char *p = chunk, *end = chunk + k; p < end;) {
                const char *nl = (const char *)memchr(p, '\n', (size_t)(end - p));
                out_add(&line, p, (size_t)((nl ? nl + 1 : end) - p));
                if (!nl)
                    break;
                if (size + line.length <= room) {
                    spool_bytes(&body, line.bytes, line.length);
                    size += line.length;
                } else {
                    // Leaves size as it was, so a shorter item further on may still fit.
                    left[which]++;
                }
                line.length = 0;
                p = nl + 1;
            }
        }
    }
    out_free(&line);
    if (left[0] || left[1]) {
        char more[160];
        size_t k = more_messages(more, sizeof more, left[0], left[1]);
        spool_bytes(&body, "\n", 1);
        spool_bytes(&body, more, k);
        spool_bytes(&body, " not shown\n", 11);
    }
    spool_flush(&body);
    if (body.error) {
        problem(f, "the annotation", "of Buildkite", strerror(body.error));
    } else {
        // 0 in the settings means the default. The message below shows seconds, so 2500 reads as
        // 2.5 s.
        int deadline = f->settings.buildkite_deadline_ms ? f->settings.buildkite_deadline_ms
                                                         : buildkite_deadline_ms;
        int status = buildkite_annotate(body.fd, f->distinct[0] ? "error" : "warning", STDERR_FILENO,
                                        deadline);
        // ENOENT stays silent, so a machine without the agent gets no complaint. Other failures
        // are told in the log but don't change the build's status.
        if (status != 0 && !(status < 0 && errno == ENOENT)) {
            char why[160];
            if (status < 0 && errno == ETIMEDOUT)
                snprintf(why, sizeof why,
                         "huecap: buildkite-agent annotate gave no answer in %g s, and was ended\n",
                         deadline / 1000.0);
            else
                snprintf(why, sizeof why, "huecap: buildkite-agent annotate %s\n",
                         status < 0 ? strerror(errno) : "failed");
            out_text(log, why);
        }
    }
    spool_close(&body);
}

}  // namespace

// Expects an f that holds nothing, as it is zeroed without being freed. The settings are copied
// but their strings are not, so these must outlive f.
void ci_formats_open(ci_formats_t *f, const ci_settings *settings)
{
    memset(f, 0, sizeof *f);
    f->settings = *settings;
    f->jsonl_fd = -1;
    // 0 is a valid descriptor, so after the memset each one has to be marked as closed.
    f->gitlab.fd = f->sarif.fd = f->buildkite[0].fd = f->buildkite[1].fd = -1;
    distinct_open(&f->seen, ci_fingerprint_bytes);
    distinct_open(&f->teamcity_types, ci_teamcity_type_bytes);
    gitlab_counts_open(&f->counts, ci_gitlab_count_bytes);
    if (settings->gitlab_report)
        open_spool(f, &f->gitlab, "the Code Quality report", settings->gitlab_report);
    if (settings->sarif)
        open_spool(f, &f->sarif, "the SARIF report", settings->sarif);
    if (settings->buildkite) {
        open_spool(f, &f->buildkite[0], "the annotation", "of Buildkite");
        open_spool(f, &f->buildkite[1], "the annotation", "of Buildkite");
    }
    if (settings->jsonl) {
        f->jsonl_fd = ci_open_report(settings->jsonl, 1, 0);
        if (f->jsonl_fd < 0) {
            problem(f, "the JSON lines", settings->jsonl, strerror(errno));
        } else if (!jsonl_ours(f->jsonl_fd)) {
            problem(f, "the JSON lines", settings->jsonl,
                    "the file is no report of huecap's, and is left as it is");
            close(f->jsonl_fd);
            f->jsonl_fd = -1;
        }
    }
    // Goes by what was asked for, not by what could be opened. Were it 0 after a failed open,
    // ci_formats_end would return early and the reason would never reach the log.
    f->on = settings->azure || settings->teamcity || settings->gitlab_report || settings->sarif ||
            settings->jsonl || settings->buildkite;
}

void ci_formats_close(ci_formats_t *f)
{
    distinct_close(&f->seen);
    distinct_close(&f->teamcity_types);
    for (ci_held &h : f->held)
        out_free(&h.bytes);
    out_free(&f->first_error.bytes);
    azure_free(&f->azure);
    gitlab_counts_close(&f->counts);
    spool_close(&f->gitlab);
    spool_close(&f->sarif);
    spool_close(&f->buildkite[0]);
    spool_close(&f->buildkite[1]);
    sarif_tail_free(&f->sarif_rules);
    if (f->jsonl_fd >= 0)
        close(f->jsonl_fd);
    out_free(&f->jsonl);
    out_free(&f->scratch);
    out_free(&f->problems);
    memset(f, 0, sizeof *f);
    f->jsonl_fd = -1;
}

// Decides whether the message is new, by a fingerprint of its kind, path, line, column and full
// text. The same text at another column is a distinct message.
void ci_formats_message(ci_formats_t *f, const ci_message *m, out_buffer *log)
{
    // Notes are not fingerprinted, as they share the fate of the message they follow.
    if (!f->on || m->kind == LINE_NOTE) {
        ci_formats_message_seen(f, m, SEEN_FIRST, log);
        return;
    }
    unsigned long numbers[2] = {m->line, m->column};
    uint64_t key = fingerprint_add(fingerprint_start(), m->kind == LINE_ERROR ? "E" : "W", 1);
    key = fingerprint_add(key, m->path.bytes, m->path.length);
    key = fingerprint_add(key, (const char *)numbers, sizeof numbers);
    key = fingerprint_add(key, m->text.bytes, m->text.length);
    // Mixed in only when set, so that a message with it counts apart from the same one without it.
    if (m->again)
        key = fingerprint_add(key, (const char *)&m->again, sizeof m->again);
    ci_formats_message_seen(f, m, distinct_add(&f->seen, key), log);
}

void ci_formats_message_seen(ci_formats_t *f, const ci_message *m, distinct_result seen,
                             out_buffer *log)
{
    if (!f->on)
        return;
    if (m->kind == LINE_NOTE) {
        // A note of a message not taken finds none held.
        if (f->held_count && f->held_count < 1 + ci_notes_max)
            hold(&f->held[f->held_count++], m);
        return;
    }
    // A new error or warning ends the notes of the one held. This comes before the test for a
    // repeat, so that the notes of a repeat are not added to the message before it.
    complete(f);
    int which = m->kind == LINE_ERROR ? 0 : 1;
    if (seen == SEEN_BEFORE)
        return;
    f->distinct[which]++;
    // Comes before the limit below, as Azure's commands have a limit of their own and may still
    // take a message that the reports leave out.
    if (f->settings.azure && seen == SEEN_FIRST)
        azure_add(&f->azure, m);
    // SEEN_UNTOLD, a message that can't be told from those seen, is counted but not reported.
    if (seen == SEEN_UNTOLD || f->kept[0] + f->kept[1] >= ci_reported_max) {
        f->left_out[which]++;
        return;
    }
    f->kept[which]++;
    // complete() has just set held_count to 0, so the message lands in slot 0.
    if (f->sarif.fd >= 0 || f->jsonl_fd >= 0)
        hold(&f->held[f->held_count++], m);
    if (f->settings.teamcity) {
        ci_text file = relative(f->settings.base, m->path);
        ci_text type = teamcity_type(m);
        uint64_t type_key = fingerprint_add(fingerprint_start(), type.bytes, type.length);
        // An inspection refers to its type, so the type goes out first, and just once.
        if (distinct_add(&f->teamcity_types, type_key) == SEEN_FIRST)
            teamcity_inspection_type(log, m);
        teamcity_inspection(log, m, file.bytes, file.length);
        if (which == 0 && !f->teamcity_problem) {
            // Copied because it is needed in ci_formats_end, long after the caller's texts may be
            // gone.
            hold(&f->first_error, m);
            f->teamcity_problem = 1;
        }
    }
    if (f->gitlab.fd >= 0) {
        ci_text path = relative(f->settings.project_dir, m->path);
        // gitlab_count also counts this issue, so it must run once for each. The third issue alike
        // gets 2 here, and with it a fingerprint of its own.
        uint64_t same = gitlab_sameness(path.bytes, path.length, m->kind, m->text.bytes, m->text.length);
        f->scratch.length = 0;
        gitlab_issue(&f->scratch, m, path.bytes, path.length, same, gitlab_count(&f->counts, same));
        spool_element(&f->gitlab, f->scratch.bytes, f->scratch.length);
    }
    if (f->buildkite[which].fd >= 0) {
        ci_text path = relative(f->settings.base, m->path);
        f->scratch.length = 0;
        buildkite_item(&f->scratch, m, path.bytes, path.length);
        spool_bytes(&f->buildkite[which], f->scratch.bytes, f->scratch.length);
    }
}

// Foretells what ci_formats_message_seen would do, so the two must change together. With 25,000
// messages kept, a new error is only counted, unless Azure is on and still has room for errors.
int ci_formats_counts_only(const ci_formats_t *f, distinct_result seen, line_kind kind)
{
    if (seen == SEEN_BEFORE)
        return 1;
    // A line of another kind (rustc's pointer) may be either.
    bool room = kind == LINE_ERROR     ? f->azure.count[0] < azure_shown_max
                : kind == LINE_WARNING ? f->azure.count[1] < azure_shown_max
                                       : true;
    bool azure_takes = f->settings.azure && seen == SEEN_FIRST && room;
    return !azure_takes && (seen == SEEN_UNTOLD || f->kept[0] + f->kept[1] >= ci_reported_max);
}

void ci_formats_flush(ci_formats_t *f)
{
    // The held message is rendered first, or its JSON line would stay behind until the next flush.
    complete(f);
    write_jsonl(f);
}

void ci_formats_end(ci_formats_t *f, int status, out_buffer *log)
{
    if (!f->on)
        return;
    // Must come before the merges: the last message may still be held, and its result and rule
    // would be missing from the SARIF report.
    ci_formats_flush(f);
    if (f->settings.azure)
        azure_write(&f->azure, log);
    // A build that succeeded gets no build problem, even if errors were printed.
    if (f->settings.teamcity && status != 0 && f->teamcity_problem) {
        ci_text file = relative(f->settings.base, f->first_error.message.path);
        teamcity_build_problem(log, file.bytes, file.length, &f->first_error.message);
    }
    if (f->gitlab.fd >= 0) {
        report_form form = {"[", "\n]\n", gitlab_tail, gitlab_ours, 0, f};
        merged(f, "the Code Quality report", f->settings.gitlab_report, f->settings.gitlab_within,
               report_merge(f->settings.gitlab_report, f->settings.gitlab_within, &form, &f->gitlab));
    }
    if (f->sarif.fd >= 0) {
        // The parentheses zero the struct, so the first sarif_tail_free in sarif_tail_of finds an
        // empty tail.
        sarif_join *join = new sarif_join();
        join->f = f;
        report_form form = {sarif_head, sarif_tail_marker, sarif_tail_of, sarif_ours,
                            sarif_elements, join};
        merged(f, "the SARIF report", f->settings.sarif, f->settings.sarif_within,
               report_merge(f->settings.sarif, f->settings.sarif_within, &form, &f->sarif));
        sarif_tail_free(&join->old);
        delete join;
    }
    if (f->left_out[0] || f->left_out[1]) {
        char more[160];
        more_messages(more, sizeof more, f->left_out[0], f->left_out[1]);
        out_text(log, "huecap: ");
        out_text(log, more);
        out_text(log, " not in the CI reports, which hold ");
        out_number(log, ci_reported_max);
        out_text(log, " messages of a run\n");
    }
    if (f->settings.buildkite)
        end_buildkite(f, log);
    // Comes last, since the merges and the annotation above may each add a line. Clearing the
    // length keeps the lines from being told twice.
    out_add(log, f->problems.bytes, f->problems.length);
    f->problems.length = 0;
}

// Adds up capacities, not lengths, as a buffer that was emptied keeps its memory.
size_t ci_formats_bytes(const ci_formats_t *f)
{
    size_t n = distinct_bytes(&f->seen) + distinct_bytes(&f->teamcity_types) +
               gitlab_counts_bytes(&f->counts) + f->scratch.capacity + f->jsonl.capacity +
               f->gitlab.pending.capacity + f->sarif.pending.capacity +
               f->buildkite[0].pending.capacity + f->buildkite[1].pending.capacity +
               f->azure.commands[0].capacity + f->azure.commands[1].capacity +
               f->first_error.bytes.capacity;
    for (const ci_held &h : f->held)
        n += h.bytes.capacity;
    return n;
}
