/*
 * Turns the errors and warnings found in a command's output into GitHub workflow commands, and
 * hands each distinct one to a summary if there is one. Lines go in one at a time, in order,
 * because a message may take its place or its words from the line below: until then it waits in
 * the state passed to each call. Finished messages pass a fingerprint set that drops repeats, then
 * become commands up to a limit for each kind. Opening comes first; writing also settles a message
 * that still waits, so it belongs after the last line, and closing frees the commands.
 */
#include "annotation.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "folder.h"
#include "report.h"
#include "text.h"
#include "words_below.h"

namespace {

// As the runner reads a command: "%", CR and LF in the message, and ":"
// and "," too in a property, would end or change it. A NUL, which the
// runner has no escape for, is dropped, as a terminal shows nothing for it.
char *escaped(char *out, const char *text, size_t length, bool property)
{
    for (size_t i = 0; i < length; i++) {
        // One byte becomes at most three, so out needs room for 3 * length; no NUL is added, and
        // the end is returned for the next part to follow. As a property "a:b%" becomes
        // "a%3Ab%25", in a message "a:b%25".
        char c = text[i];
        if (c == '\0')
            continue;
        const char *code = c == '%'    ? "%25"
                           : c == '\r' ? "%0D"
                           : c == '\n' ? "%0A"
                           : property && c == ':' ? "%3A"
                           : property && c == ',' ? "%2C"
                                                  : 0;
        if (code) {
            memcpy(out, code, 3);
            out += 3;
        } else {
            *out++ = c;
        }
    }
    return out;
}

// Whether a[0..n) and b[0..n) name the same folder: on Windows, whose
// names are the same in either case, "d:/a" and "D:/A" do.
bool same_start(const char *a, const char *b, size_t n)
{
#ifdef _WIN32
    // When a is shorter than n, its NUL differs from b's byte there and ends the loop before
    // anything past it is read.
    for (size_t i = 0; i < n; i++) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? (char)(a[i] - 'A' + 'a') : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? (char)(b[i] - 'A' + 'a') : b[i];
        if (x != y)
            return false;
    }
    return true;
#else
    return strncmp(a, b, n) == 0;
#endif
}

// absolute relative to folder when inside it, else null.
const char *inside(const char *folder, const char *absolute)
{
    size_t w = strlen(folder);
    // An empty folder stands for no workspace. Going on would read the byte before the string.
    if (w == 0)
        return 0;
    // A root: "/", or Windows' "C:/".
    if (folder[w - 1] == '/')
        return same_start(absolute, folder, w) && absolute[w] ? absolute + w : 0;
    // The slash must follow the folder's name: with "/w/repo", "/w/repo/a.c" gives "a.c", but
    // "/w/repo2/a.c" is outside.
    if (same_start(absolute, folder, w) && absolute[w] == '/')
        return absolute + w + 1;
    return 0;
}

// The file as the runner names it: relative to the workspace when inside it.
const char *file_for_runner(const annotations_t *a, const char *absolute)
{
    const char *relative = inside(a->workspace, absolute);
    if (!relative)
        relative = inside(a->real_workspace, absolute);
    return relative ? relative : absolute;
}

// Takes one complete message: resolves its file, drops it if seen before, tells the summary, and
// stores its command while its kind has room. A null folder means that the file was not found; the
// outcome is left in last_seen.
void annotate(annotations_t *a, line_kind kind, const char *file, size_t file_length,
              const message_place *place, const char *words, size_t words_length,
              const char *folder, unsigned again)
{
    char absolute[PATH_MAX];
    const char *name = "";
    size_t name_length = 0;
    if (folder && resolve_path(folder, file, file_length, absolute)) {
        name = file_for_runner(a, absolute);
        name_length = strlen(name);
    }
    // Cut before the fingerprint is made, so messages that differ only past the limit count as
    // one.
    words_length = cut_between_characters(words, words_length, annotation_message_max);

    // Index of the arrays kept by kind: 0 for errors, 1 for warnings.
    int which = kind == LINE_ERROR ? 0 : 1;
    // A file that is nowhere is named by no property, which the runner
    // would take for one of the repository's: the message says where.
    char numbers[64];
    if (!name_length)
        snprintf(numbers, sizeof numbers, "::");
    else if (place->column)
        snprintf(numbers, sizeof numbers, ",line=%lu,col=%lu::", place->line, place->column);
    else
        snprintf(numbers, sizeof numbers, ",line=%lu::", place->line);
    uint64_t key = fingerprint_add(fingerprint_start(), which ? "W" : "E", 1);
    key = fingerprint_add(key, name, name_length);
    key = fingerprint_add(key, numbers, strlen(numbers));
    // Here numbers is only "::", so the file as written and its place go into the key by
    // themselves; otherwise the same words at two places would be taken for a repeat.
    if (!name_length) {
        unsigned long where[2] = {place->line, place->column};
        key = fingerprint_add(key, file, file_length);
        key = fingerprint_add(key, (const char *)where, sizeof where);
    }
    key = fingerprint_add(key, words, words_length);
    // A nonzero again keeps an otherwise equal message apart from the one without it, and from
    // those with another value.
    if (again)
        key = fingerprint_add(key, (const char *)&again, sizeof again);
    distinct_result seen = distinct_add(&a->seen, key);
    a->last_seen = seen;
    if (seen == SEEN_BEFORE)
        return;
    // SEEN_UNTOLD gives the summary only the kind to count; below it adds to left_out and makes no
    // command.
    if (a->summary && seen == SEEN_UNTOLD)
        summary_untold(a->summary, !which);
    else if (a->summary && name_length)
        summary_add(a->summary, !which, name, name_length, !path_is_absolute(name, name_length), place->line,
                    place->column, words, words_length);
    else if (a->summary)
        summary_add(a->summary, !which, file, file_length, 0, place->line, place->column, words,
                    words_length);
    // Comes after the summary, which therefore also gets messages beyond the limit.
    if (a->command_count[which] == annotations_shown_max || seen == SEEN_UNTOLD) {
        a->left_out[which]++;
        return;
    }
    const char *head = !name_length ? (which ? "::warning" : "::error")
                       : which      ? "::warning file="
                                    : "::error file=";
    // The worst case, each byte escaped to three. The 32 extra bytes, times three, cover where:
    // two 20-digit numbers and ":", ":", ": " make 44 characters, none of them escaped. The last 1
    // is the newline.
    size_t size = strlen(head) + 3 * name_length + strlen(numbers) + 3 * (file_length + 32) +
                  3 * words_length + 1;
    char *command = (char *)malloc(size);
    if (!command)
        die("Out of memory!");
    char *out = command;
    memcpy(out, head, strlen(head));
    out += strlen(head);
    out = escaped(out, name, name_length, true);
    // Copied unescaped, since its commas and colons are the command's own syntax.
    memcpy(out, numbers, strlen(numbers));
    out += strlen(numbers);
    if (!name_length) {
        char where[64];
        int n = place->column ? snprintf(where, sizeof where, ":%lu:%lu: ", place->line, place->column)
                              : snprintf(where, sizeof where, ":%lu: ", place->line);
        out = escaped(out, file, file_length, false);
        out = escaped(out, where, (size_t)n, false);
    }
    out = escaped(out, words, words_length, false);
    *out++ = '\n';
    a->command_length[which][a->command_count[which]] = (size_t)(out - command);
    // The state owns the command from here on; it has no NUL, only its stored length.
    a->commands[which][a->command_count[which]++] = command;
}

// folder, as an absolute path without "." or "..", into out (Windows'
// GITHUB_WORKSPACE, D:\a\repo\repo, as D:/a/repo/repo); "" when it is none.
void take_folder(const char *folder, char out[PATH_MAX])
{
    if (!folder || !path_is_absolute(folder, strlen(folder)) || !resolve_path("/", folder, strlen(folder), out))
        out[0] = '\0';
}

// The message that waited for its words, taken by the line under it
// (under null: none came). Returns whether that line was its words.
bool take_wordless(annotations_t *a, const line_reading *under, const char *plain, size_t plain_length)
{
    if (a->wordless_kind == LINE_PLAIN)
        return false;
    line_kind kind = a->wordless_kind;
    // Cleared before the message is annotated, so it is given out once, whether or not the line
    // below has its words.
    a->wordless_kind = LINE_PLAIN;
    const char *words;
    size_t words_length;
    bool taken = words_from_below(under, plain, plain_length, a->pending, a->pending_length, &words,
                                  &words_length);
    const message_place &place = a->wordless_place;
    annotate(a, kind, a->wordless_file, place.file_length, &place, words, words_length,
             a->wordless_found ? a->wordless_folder : 0, 0);
    // The outcome belongs to the earlier message, so it moves to waited_seen and leaves last_seen
    // free for the current line.
    a->waited_seen = a->last_seen;
    a->last_seen = -1;
    return taken;
}

// Holds a message whose line ends at its place, for its words below.
void hold_wordless(annotations_t *a, line_kind kind, const char *plain, const message_place &place,
                   const char *folder)
{
    // Keeps both copies below within PATH_MAX bytes, their NUL included.
    if (place.file_length >= PATH_MAX || (folder && strlen(folder) >= PATH_MAX))
        return;
    a->wordless_kind = kind;
    a->wordless_place = place;
    memcpy(a->wordless_file, plain + place.file, place.file_length);
    a->wordless_file[place.file_length] = '\0';
    a->wordless_found = folder != 0;
    if (folder)
        strcpy(a->wordless_folder, folder);
}

}  // namespace

void annotations_open(annotations_t *a, const char *workspace, const char *real_workspace)
{
    memset(a, 0, sizeof *a);
    distinct_open(&a->seen, annotation_fingerprint_bytes);
    a->pending_kind = LINE_PLAIN;
    a->wordless_kind = LINE_PLAIN;
    take_folder(workspace, a->workspace);
    take_folder(real_workspace, a->real_workspace);
}

void annotations_close(annotations_t *a)
{
    distinct_close(&a->seen);
    for (int which = 0; which < 2; which++)
        for (size_t i = 0; i < a->command_count[which]; i++)
            free(a->commands[which][i]);
    text_buffer_free(&a->scratch);
    // Zeroes the counts too, so no freed command can be reached through them.
    memset(a, 0, sizeof *a);
}

// Reports through last_seen for this line's message and waited_seen for one held from before; -1
// means there was none.
void annotations_line(annotations_t *a, const char *line, size_t length,
                      const line_reading *given, const char *folder, unsigned again)
{
    a->last_seen = -1;
    a->waited_seen = -1;
    const char *plain;
    size_t plain_length;
    line_reading room;
    const line_reading &reading = *uncoloured(line, length, given, &room, &a->scratch, &plain, &plain_length);
    line_kind kind = reading.kind;
    const message_place &place = reading.place;
    // Must come before anything writes to pending, which still holds what the waiting message's
    // own line said.
    if (take_wordless(a, &reading, plain, plain_length))
        return;
    line_kind pending = a->pending_kind;
    // A message without a place waits for one line only: if the next is no pointer to a place, it
    // is dropped.
    a->pending_kind = LINE_PLAIN;
    if (pending != LINE_PLAIN && reading.located && reading.pointer) {
        annotate(a, pending, plain + place.file, place.file_length, &place, a->pending,
                 a->pending_length, folder, 0);
        return;
    }
    if ((kind != LINE_ERROR && kind != LINE_WARNING) || reading.summary)
        return;
    if (reading.located) {
        size_t words = message_words(plain, plain_length, &place);
        // On success pending holds this line's share of the words. It is free for that, as
        // pending_kind was reset above.
        if (words_below(reading, plain, plain_length, words, a->pending, annotation_message_max,
                        &a->pending_length)) {
            hold_wordless(a, kind, plain, place, folder);
            return;
        }
        annotate(a, kind, plain + place.file, place.file_length, &place, plain + words,
                 plain_length - words, folder, again);
        return;
    }
    // rustc names the place on the next line.
    size_t words = message_words(plain, plain_length, 0);
    // Cut to what pending takes, and copied because the place comes only with the next call.
    a->pending_length = cut_between_characters(plain + words, plain_length - words,
                                                annotation_message_max);
    memcpy(a->pending, plain + words, a->pending_length);
    a->pending_kind = kind;
}

// Returns a malloc'd text for the caller to free, errors before warnings, or null with length 0
// when there is nothing to say. The text is measured by length, as commands alone leave it without
// a NUL.
char *annotations_write(annotations_t *a, size_t *length)
{
    a->waited_seen = -1;
    // No line follows the last, so a message still waiting is annotated with what it has.
    take_wordless(a, 0, 0, 0);
    *length = 0;
    // The 256 bytes are for the closing sentence about messages left out; a size still at 256
    // after the loop means there are no commands.
    size_t size = 256;
    for (int which = 0; which < 2; which++)
        for (size_t i = 0; i < a->command_count[which]; i++)
            size += a->command_length[which][i];
    if (size == 256 && !a->left_out[0] && !a->left_out[1])
        return 0;
    char *text = (char *)malloc(size);
    if (!text)
        die("Out of memory!");
    size_t n = 0;
    for (int which = 0; which < 2; which++)
        for (size_t i = 0; i < a->command_count[which]; i++) {
            size_t k = a->command_length[which][i];
            memcpy(text + n, a->commands[which][i], k);
            n += k;
        }
    if (a->left_out[0] || a->left_out[1]) {
        n += (size_t)snprintf(text + n, size - n, "huecap: ");
        n += more_messages(text + n, size - n, a->left_out[0], a->left_out[1]);
        n += (size_t)snprintf(text + n, size - n, " not annotated: the runner shows %zu of each\n",
                              annotations_shown_max);
    }
    *length = n;
    return text;
}

// Counts commands by their written length, not by the larger worst-case blocks that hold them.
size_t annotations_bytes(const annotations_t *a)
{
    size_t n = distinct_bytes(&a->seen) + a->scratch.capacity;
    for (int which = 0; which < 2; which++)
        for (size_t i = 0; i < a->command_count[which]; i++)
            n += a->command_length[which][i];
    return n;
}
