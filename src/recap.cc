#include "recap.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "folder.h"
#include "report.h"
#include "text.h"

namespace {

// text[0..length) and then ending, NUL-terminated, and the folder.
recap_line_t copied(const char *text, size_t length, const char *ending, line_kind kind,
                    const char *folder)
{
    size_t ending_length = strlen(ending);
    char *copy = (char *)malloc(length + ending_length + 1);
    char *folder_copy = folder ? strdup(folder) : 0;
    if (!copy || (folder && !folder_copy))
        die("Out of memory!");
    memcpy(copy, text, length);
    memcpy(copy + length, ending, ending_length + 1);
    return recap_line_t{copy, length + ending_length, kind, folder_copy, 0, 0};
}

// text[0..length) as a line to show again: no longer than recap_line_max,
// cut between characters, with "..." where it was cut.
recap_line_t kept_copy(const char *text, size_t length, line_kind kind, const char *folder)
{
    size_t kept = cut_between_characters(text, length, recap_line_max);
    return copied(text, kept, kept < length ? "..." : "", kind, folder);
}

recap_line_t again(const recap_line_t &line)
{
    return copied(line.text, line.length, "", line.kind, line.folder);
}

// The pointer under a message, as a line of its own.
recap_line_t pointer_again(const recap_line_t &line)
{
    return copied(line.under, line.under_length, "", LINE_NOTE, line.folder);
}

// One of huecap's own lines.
recap_line_t line_of(const char *text, line_kind kind)
{
    return copied(text, strlen(text), "", kind, 0);
}

void free_line(recap_line_t *line)
{
    free(line->text);
    free(line->folder);
    free(line->under);
    *line = recap_line_t{};
}

// The target in make's "make: *** [foo.o] Error 1" (make 3) or
// "make[1]: *** [Makefile:2: foo.o] Error 1" (make 4); the same for a
// signal ("Interrupt", "Segmentation fault"). An error make ignored
// ("Error 1 (ignored)") failed nothing.
bool failed_target(const char *s, size_t n, size_t *start, size_t *length)
{
    size_t i = 0;
    while (i < n && s[i] != ':' && s[i] != '[' && s[i] != ' ')
        i++;
    if (i == 0)
        return false;
    if (i < n && s[i] == '[') {
        while (i < n && s[i] != ']')
            i++;
        if (i == n)
            return false;
        i++;
    }
    if (!starts_with(s + i, n - i, ": *** ["))
        return false;
    i += 7;
    // The last "]": a target's name may hold one of its own.
    size_t end = n;
    for (size_t k = n; k > i; k--) {
        if (s[k - 1] == ']') {
            end = k - 1;
            break;
        }
    }
    if (end + 1 >= n || s[end + 1] != ' ' || (n >= 9 && memcmp(s + n - 9, "(ignored)", 9) == 0))
        return false;
    // make 4 names the makefile and line first.
    for (size_t k = i; k + 2 < end; k++) {
        if (s[k] != ':' || s[k + 1] < '0' || s[k + 1] > '9')
            continue;
        size_t d = k + 1;
        while (d < end && s[d] >= '0' && s[d] <= '9')
            d++;
        if (d + 1 < end && s[d] == ':' && s[d + 1] == ' ') {
            i = d + 2;
            break;
        }
    }
    if (end == i)
        return false;
    *start = i;
    *length = end - i;
    return true;
}

// Whether the character c takes two columns: the wide ones of East Asian
// scripts and the emoji, as terminals show them.
bool wide(unsigned long c)
{
    static const unsigned long ranges[][2] = {
        {0x1100, 0x115f},   {0x2e80, 0x303e},   {0x3041, 0x33ff},   {0x3400, 0x4dbf},
        {0x4e00, 0x9fff},   {0xa000, 0xa4cf},   {0xac00, 0xd7a3},   {0xf900, 0xfaff},
        {0xfe30, 0xfe4f},   {0xff00, 0xff60},   {0xffe0, 0xffe6},   {0x1f300, 0x1f64f},
        {0x1f900, 0x1f9ff}, {0x20000, 0x3fffd},
    };
    for (const auto &r : ranges)
        if (c >= r[0] && c <= r[1])
            return true;
    return false;
}

// The columns text[0..length) takes: a character of UTF-8 one or two, a
// byte that is no UTF-8 one.
unsigned long columns_of(const char *text, size_t length)
{
    const unsigned char *p = (const unsigned char *)text;
    unsigned long n = 0;
    for (size_t i = 0; i < length;) {
        unsigned char b = p[i];
        size_t more = b >= 0xf0 ? 3 : b >= 0xe0 ? 2 : b >= 0xc0 ? 1 : 0;
        unsigned long c = more == 3 ? b & 0x07 : more == 2 ? b & 0x0f : b & 0x1f;
        size_t k = 1;
        while (k <= more && i + k < length && (p[i + k] & 0xc0) == 0x80)
            c = c << 6 | (p[i + k++] & 0x3f);
        if (more == 0 || k <= more) {
            n++;  // ASCII, or a byte that starts no whole character
            i++;
            continue;
        }
        n += wide(c) ? 2 : 1;
        i += k;
    }
    return n;
}

// The terminal rows text[0..length) fills: one a line, more for a line
// wider than the terminal. A carriage return starts the row again, so a
// progress line rewritten in place fills what its widest part does.
unsigned long rows_filled(const char *text, size_t length, unsigned long columns)
{
    if (columns == 0 || length <= columns)
        return 1;
    unsigned long rows = 1;
    for (size_t start = 0; start < length;) {
        const char *cr = (const char *)memchr(text + start, '\r', length - start);
        size_t end = cr ? (size_t)(cr - text) : length;
        unsigned long width = columns_of(text + start, end - start);
        unsigned long filled = width <= columns ? 1 : (width + columns - 1) / columns;
        if (filled > rows)
            rows = filled;
        start = end + 1;
    }
    return rows;
}

void take_target(recap_t *r, const char *name, size_t length)
{
    uint64_t key = fingerprint_add(fingerprint_add(fingerprint_start(), "target", 6), name, length);
    if (distinct_add(&r->seen, key) == SEEN_BEFORE)
        return;
    r->target_count++;
    if (r->targets_kept_count < recap_targets_max)
        r->targets[r->targets_kept_count++] = kept_copy(name, length, LINE_PLAIN, 0).text;
}

// The path name[0..name_length) in folder resolves to, into path or kept
// for the next messages that name it; null when it resolves to none.
const char *resolved(recap_t *r, const char *folder, const char *name, size_t name_length,
                     char path[PATH_MAX], size_t *path_length)
{
    size_t folder_length = strlen(folder);
    // A folder is kept in one place while it is current; one freed and
    // another in its place is told apart by its name. Names of a tree
    // differ most at their ends; the set is only where to look.
    uint64_t tail = 0;
    size_t k = name_length < sizeof tail ? name_length : sizeof tail;
    memcpy(&tail, name + name_length - k, k);
    uint64_t key = (tail ^ (uint64_t)(uintptr_t)folder ^ name_length) * 0x9e3779b97f4a7c15ull;
    recap_path *set = r->paths[(key >> 40) % recap_path_sets];
    recap_path *slot = set;
    for (size_t way = 0; way < recap_path_ways; way++) {
        recap_path *p = &set[way];
        if (p->bytes && p->folder_length == folder_length && p->name_length == name_length &&
            memcmp(p->bytes + folder_length + 1, name, name_length) == 0 &&
            memcmp(p->bytes, folder, folder_length) == 0) {
            p->used = ++r->path_uses;
            *path_length = p->path_length;
            return p->bytes + folder_length + 1 + name_length + 1;
        }
        if (p->used < slot->used)
            slot = p;
    }
    if (!resolve_path(folder, name, name_length, path))
        return 0;
    *path_length = strlen(path);
    size_t size = folder_length + 1 + name_length + 1 + *path_length + 1;
    if (size > recap_path_kept_max)
        return path;
    char *bytes = (char *)malloc(size);
    if (!bytes)
        die("Out of memory!");
    memcpy(bytes, folder, folder_length + 1);
    memcpy(bytes + folder_length + 1, name, name_length);
    bytes[folder_length + 1 + name_length] = '\0';
    memcpy(bytes + folder_length + 1 + name_length + 1, path, *path_length + 1);
    free(slot->bytes);
    *slot = recap_path{bytes, folder_length, name_length, *path_length, ++r->path_uses};
    return bytes + folder_length + 1 + name_length + 1;
}

// A message, where its line points (null: nowhere), and the pointer under
// it (null when it has none): the same words at another place are another
// message.
void take_message(recap_t *r, const char *line, size_t length, line_kind kind,
                  const message_place *place, const char *folder, const char *under,
                  size_t under_length, unsigned again)
{
    bool error = kind == LINE_ERROR;
    uint64_t key = fingerprint_add(fingerprint_start(), error ? "E" : "W", 1);
    // One file named two ways ("../common.h" from lib/, "common.h" from
    // the top) is one: its path, then the rest of the line.
    char room[PATH_MAX];
    const char *path = 0;
    size_t path_length = 0;
    if (folder && place)
        path = resolved(r, folder, line + place->file, place->file_length, room, &path_length);
    if (path) {
        size_t rest = place->file + place->file_length;
        key = fingerprint_add(fingerprint_add(key, path, path_length), line + rest, length - rest);
    } else {
        key = fingerprint_add(key, line, length);
    }
    if (under)
        key = fingerprint_add(fingerprint_add(key, "\n", 1), under, under_length);
    if (again)
        key = fingerprint_add(key, (const char *)&again, sizeof again);
    switch (distinct_add(&r->seen, key)) {
    case SEEN_BEFORE:
        r->repeats++;
        return;
    case SEEN_UNTOLD:
        r->untold++;
        break;
    case SEEN_FIRST:
        break;
    }
    (error ? r->errors : r->warnings)++;
    recap_line_t *kept = error ? r->errors_kept : r->warnings_kept;
    size_t *count = error ? &r->errors_kept_count : &r->warnings_kept_count;
    if (*count < recap_shown_max) {
        recap_line_t copy = kept_copy(line, length, kind, folder);
        if (under) {
            recap_line_t pointer = kept_copy(under, under_length, LINE_NOTE, 0);
            copy.under = pointer.text;
            copy.under_length = pointer.length;
        }
        kept[(*count)++] = copy;
    }
}

// The message that waited for a pointer, with the pointer line or without.
void take_pending(recap_t *r, const char *under, size_t under_length)
{
    if (!r->pending.text)
        return;
    take_message(r, r->pending.text, r->pending.length, r->pending.kind, 0, r->pending.folder,
                 under, under_length, 0);
    free_line(&r->pending);
}

}  // namespace

void recap_open(recap_t *r, int columns)
{
    memset(r, 0, sizeof *r);
    r->columns = columns > 0 ? (unsigned long)columns : 0;
    distinct_open(&r->seen, recap_fingerprint_bytes);
}

void recap_close(recap_t *r)
{
    distinct_close(&r->seen);
    for (size_t i = 0; i < r->errors_kept_count; i++)
        free_line(&r->errors_kept[i]);
    for (size_t i = 0; i < r->warnings_kept_count; i++)
        free_line(&r->warnings_kept[i]);
    for (size_t i = 0; i < r->targets_kept_count; i++)
        free(r->targets[i]);
    free_line(&r->pending);
    text_buffer_free(&r->scratch);
    for (auto &set : r->paths)
        for (recap_path &p : set)
            free(p.bytes);
    memset(r, 0, sizeof *r);
}

void recap_line(recap_t *r, const char *line, size_t length, const line_reading *given,
                const char *folder, unsigned again)
{
    const char *plain;
    size_t plain_length;
    line_reading room;
    const line_reading &reading = *uncoloured(line, length, given, &room, &r->scratch, &plain, &plain_length);
    line_kind kind = reading.kind;
    unsigned long first_row = r->rows + 1;
    r->rows += rows_filled(plain, plain_length, r->columns);
    if (r->pending.text) {
        bool pointer = reading.located && reading.pointer;
        take_pending(r, pointer ? plain : 0, pointer ? plain_length : 0);
        if (pointer)
            return;
    }
    if ((kind == LINE_ERROR || kind == LINE_WARNING) && !reading.summary) {
        if (r->first_message == 0)
            r->first_message = first_row;
        // rustc names the place on the next line.
        if (reading.located)
            take_message(r, plain, plain_length, kind, &reading.place, folder, 0, 0, again);
        else
            r->pending = kept_copy(plain, plain_length, kind, folder);
    }
    // Whatever kind a user's pattern made it, make's failed target is named.
    size_t start, target_length;
    if (failed_target(plain, plain_length, &start, &target_length))
        take_target(r, plain + start, target_length);
}

int recap_wanted(const recap_t *r, int to_terminal, int inner_run, int rows)
{
    if (!to_terminal || inner_run || r->first_message == 0)
        return 0;
    if (rows <= 0)
        rows = 24;
    // Its first row, the rows after it and the prompt's row do not fit.
    return r->rows - r->first_message + 2 > (unsigned long)rows;
}

void recap_write(recap_t *r, recap_text *out)
{
    take_pending(r, 0, 0);
    out->count = 0;
    char text[512];
    int n = snprintf(text, sizeof text, "huecap: ");
    if (r->errors)
        n += counted(text + n, sizeof text - n, r->errors, "error", "errors");
    if (r->errors && r->warnings)
        n += snprintf(text + n, sizeof text - n, ", ");
    if (r->warnings)
        n += counted(text + n, sizeof text - n, r->warnings, "warning", "warnings");
    if (r->repeats || r->untold)
        n += snprintf(text + n, sizeof text - n, " (");
    if (r->repeats) {
        n += counted(text + n, sizeof text - n, r->repeats, "repeat", "repeats");
        n += snprintf(text + n, sizeof text - n, " not counted%s", r->untold ? "; " : ")");
    }
    if (r->untold)
        snprintf(text + n, sizeof text - n,
                 "after the first %lu distinct lines, repeats may be counted too)",
                 r->errors + r->warnings - r->untold);
    out->lines[out->count++] = line_of(text, r->errors ? LINE_ERROR : LINE_WARNING);

    size_t errors_shown = r->errors_kept_count;
    size_t warnings_shown = recap_shown_max - errors_shown;
    if (warnings_shown > r->warnings_kept_count)
        warnings_shown = r->warnings_kept_count;
    for (int which = 0; which < 2; which++) {
        const recap_line_t *kept = which ? r->warnings_kept : r->errors_kept;
        for (size_t i = 0; i < (which ? warnings_shown : errors_shown); i++) {
            out->lines[out->count++] = again(kept[i]);
            if (kept[i].under)
                out->lines[out->count++] = pointer_again(kept[i]);
        }
    }

    unsigned long more_errors = r->errors - errors_shown;
    unsigned long more_warnings = r->warnings - warnings_shown;
    if (more_errors || more_warnings) {
        n = snprintf(text, sizeof text, "huecap: ");
        n += (int)more_messages(text + n, sizeof text - n, more_errors, more_warnings);
        snprintf(text + n, sizeof text - n, " not shown");
        out->lines[out->count++] = line_of(text, LINE_PLAIN);
    }

    if (r->target_count) {
        size_t length = 64;
        for (size_t i = 0; i < r->targets_kept_count; i++)
            length += strlen(r->targets[i]) + 2;
        char *targets = (char *)malloc(length);
        if (!targets)
            die("Out of memory!");
        n = snprintf(targets, length, "huecap: %s:",
                     r->target_count == 1 ? "failed target" : "failed targets");
        for (size_t i = 0; i < r->targets_kept_count; i++)
            n += snprintf(targets + n, length - n, "%s %s", i ? "," : "", r->targets[i]);
        if (r->target_count > r->targets_kept_count)
            n += snprintf(targets + n, length - n, " and %lu more",
                          (unsigned long)(r->target_count - r->targets_kept_count));
        out->lines[out->count++] = recap_line_t{targets, (size_t)n, LINE_PLAIN, 0, 0, 0};
    }
}

void recap_text_free(recap_text *t)
{
    for (size_t i = 0; i < t->count; i++)
        free_line(&t->lines[i]);
    t->count = 0;
}

size_t recap_bytes(const recap_t *r)
{
    size_t n = distinct_bytes(&r->seen) + r->scratch.capacity +
               (r->pending.text ? r->pending.length + 1 + strlen(r->pending.folder ? r->pending.folder : "") : 0);
    const recap_line_t *kept[] = {r->errors_kept, r->warnings_kept};
    const size_t counts[] = {r->errors_kept_count, r->warnings_kept_count};
    for (int which = 0; which < 2; which++)
        for (size_t i = 0; i < counts[which]; i++)
            n += kept[which][i].length + 1 +
                 (kept[which][i].folder ? strlen(kept[which][i].folder) + 1 : 0) +
                 (kept[which][i].under ? kept[which][i].under_length + 1 : 0);
    for (size_t i = 0; i < r->targets_kept_count; i++)
        n += strlen(r->targets[i]) + 1;
    for (const auto &set : r->paths)
        for (const recap_path &p : set)
            if (p.bytes)
                n += p.folder_length + p.name_length + p.path_length + 3;
    return n;
}
