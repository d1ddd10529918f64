/*
 * Turns lines, fed in order, into messages with a place, keeping in the reader what one line
 * leaves for the next. A message without a location is pending until the next line points to its
 * place; one with a location but its words underneath is waiting. Each ci_read settles the waiting
 * one before it reads the line itself, so one call can give two messages. After the last line,
 * ci_read_end hands out what still waits.
 */
#include "ci_reading.h"

#include <string.h>

#include "folder.h"
#include "text.h"
#include "words_below.h"

void ci_reader_open(ci_reader *r, const char *tool)
{
    memset(r, 0, sizeof *r);
    // "/usr/bin/gcc" gives "gcc", and null gives an empty name. The name points into tool and is
    // not copied, so tool must outlive the reader.
    const char *slash = tool ? strrchr(tool, '/') : 0;
    const char *name = slash ? slash + 1 : tool ? tool : "";
    r->tool = ci_text{name, strlen(name)};
    r->pending_kind = LINE_PLAIN;
    r->waiting_kind = LINE_PLAIN;
}

void ci_reader_close(ci_reader *r)
{
    text_buffer_free(&r->scratch);
    memset(r, 0, sizeof *r);
}

namespace {

// The message that waited, with its words from the line under it (under
// null: none came). Returns whether that line was its words.
bool take_waiting(ci_reader *r, const line_reading *under, const char *plain, size_t plain_length,
                  ci_message *m)
{
    m->kind = r->waiting_kind;
    // Cleared before the line itself is read, so that read_message can set it again in the same
    // call.
    r->waiting_kind = LINE_PLAIN;
    // The line may hold a message that waits in turn, over what waited.
    size_t path_length = strlen(r->waiting_path);
    memcpy(r->waited_path, r->waiting_path, path_length + 1);
    m->path = ci_text{r->waited_path, path_length};
    m->line = r->waiting_line;
    m->column = r->waiting_column;
    m->code = ci_text{"", 0};
    m->tool = r->tool;
    const char *words;
    size_t words_length;
    bool taken = words_from_below(under, plain, plain_length, r->waiting_words,
                                  r->waiting_words_length, &words, &words_length);
    // Copied out, as read_message may fill waiting_words anew before the caller looks at this
    // message.
    m->text.length = cut_between_characters(words, words_length, ci_text_max);
    memcpy(r->waited_words, words, m->text.length);
    m->text.bytes = r->waited_words;
    return taken;
}

int read_message(ci_reader *r, const line_reading &reading, const char *plain, size_t plain_length,
                 const char *folder, int details, ci_message *m)
{
    const message_place &place = reading.place;
    line_kind pending = r->pending_kind;
    // A pending message lasts for one line: whether or not this line points to its place, it is
    // forgotten here.
    r->pending_kind = LINE_PLAIN;
    bool pointed = pending != LINE_PLAIN && reading.located && reading.pointer;
    line_kind kind = pointed ? pending : reading.kind;
    // A pointer line skips this test, since its kind comes from the message above it.
    if (!pointed && ((kind != LINE_ERROR && kind != LINE_WARNING && kind != LINE_NOTE) ||
                     reading.summary))
        return 0;
    if (!pointed && !reading.located) {
        // rustc names the place on the next line.
        size_t words = message_words(plain, plain_length, 0);
        // Copied because the pointer comes in a later call, when this line may be gone. The code
        // is found now too, while the head is at hand.
        r->pending_length = cut_between_characters(plain + words, plain_length - words, ci_text_max);
        memcpy(r->pending, plain + words, r->pending_length);
        r->pending_code_length = ci_code(plain, words, plain + words, plain_length - words,
                                         r->pending_code);
        r->pending_kind = kind;
        return 0;
    }
    // Placed after the pending step, so a message without a location is still remembered when its
    // line has no folder.
    if (!folder)
        return 0;
    m->kind = kind;
    // Returns before the search for words underneath, so a message that is only counted is
    // reported at once and never waits.
    if (!details) {
        m->path = m->code = m->text = ci_text{"", 0};
        m->tool = r->tool;
        m->line = m->column = 0;
        return 1;
    }
    size_t words = pointed ? plain_length : message_words(plain, plain_length, &place);
    if (!pointed && words_below(reading, plain, plain_length, words, r->waiting_words, ci_text_max,
                                &r->waiting_words_length)) {
        // waiting_kind is what marks a message as waiting. It is set only once the path resolves;
        // otherwise the message is dropped and the next line is read as usual.
        if (resolve_path(folder, plain + place.file, place.file_length, r->waiting_path)) {
            r->waiting_kind = kind;
            r->waiting_line = place.line;
            r->waiting_column = place.column;
        }
        return 0;
    }
    if (!resolve_path(folder, plain + place.file, place.file_length, r->absolute))
        return 0;
    m->path = ci_text{r->absolute, strlen(r->absolute)};
    m->line = place.line;
    m->column = place.column;
    m->tool = r->tool;
    if (pointed) {
        m->text = ci_text{r->pending, r->pending_length};
        m->code = ci_text{r->pending_code, r->pending_code_length};
        return 1;
    }
    // The head starts at the kind word: in "a.c:3:5: error: x", the colon and blank after the
    // place are skipped and "error: " goes to ci_code.
    size_t head = place.span + place.span_length;
    while (head < words && (plain[head] == ':' || plain[head] == ' '))
        head++;
    m->text = ci_text{plain + words, plain_length - words};
    m->code = ci_text{r->code, ci_code(plain + head, words - head, plain + words,
                                       plain_length - words, r->code)};
    return 1;
}

}  // namespace

int ci_read(ci_reader *r, const char *line, size_t length, const line_reading *given,
            const char *folder, int details, ci_message *m, ci_message *waited)
{
    const char *plain;
    size_t plain_length;
    line_reading room;
    const line_reading &reading =
        *uncoloured(line, length, given, &room, &r->scratch, &plain, &plain_length);
    int found = 0;
    if (r->waiting_kind != LINE_PLAIN) {
        found = ci_read_waited;
        // A line that turned out to be the waiting message's words is used up, and is not read as
        // a message of its own.
        if (take_waiting(r, &reading, plain, plain_length, waited))
            return found;
    }
    if (read_message(r, reading, plain, plain_length, folder, details, m))
        found |= ci_read_message;
    return found;
}

int ci_read_end(ci_reader *r, ci_message *m)
{
    // What m gets points into the reader, so it must be used before ci_reader_close.
    if (r->waiting_kind == LINE_PLAIN)
        return 0;
    take_waiting(r, 0, 0, 0, m);
    return 1;
}
