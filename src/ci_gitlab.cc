/*
 * Makes the issues of GitLab's Code Quality report and the collapsible sections of its job log.
 * For an issue, gitlab_sameness hashes what stays the same when code moves, gitlab_count tells how
 * many alike came before, and gitlab_issue turns both into a fingerprint and writes the JSON
 * object. The sections are separate: gitlab_section_line watches make's lines about entering and
 * leaving a folder and keeps the open ones on a stack, which gitlab_sections_end empties at the
 * end.
 */
#include "ci_gitlab.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "distinct.h"
#include "json_text.h"
#include "report.h"

namespace {

// Hashes the text without its digits, so "unused at 12" and "unused at 340" come out the same. The
// text is fed in pieces of up to 256 bytes, which needs no allocation whatever its length.
uint64_t without_digits(uint64_t h, const char *text, size_t length)
{
    char piece[256];
    size_t n = 0;
    for (size_t i = 0; i < length; i++) {
        if (text[i] >= '0' && text[i] <= '9')
            continue;
        piece[n++] = text[i];
        if (n == sizeof piece) {
            h = fingerprint_add(h, piece, n);
            n = 0;
        }
    }
    return fingerprint_add(h, piece, n);
}

uint64_t sameness_from(uint64_t h, const char *path, size_t path_length, line_kind kind,
                       const char *text, size_t text_length)
{
    h = fingerprint_add(h, path, path_length);
    h = fingerprint_add(h, kind == LINE_ERROR ? "E" : "W", 1);
    return without_digits(h, text, text_length);
}

// Finds the key's slot, or the free one where it would go, by stepping on from its hash and
// wrapping round. The mask needs a capacity that is a power of two, and the loop ends only if a
// slot is free.
size_t slot_of(const gitlab_counts *c, uint64_t key)
{
    size_t i = (size_t)(key ^ (key >> 29)) & (c->capacity - 1);
    while (c->keys[i] && c->keys[i] != key)
        i = (i + 1) & (c->capacity - 1);
    return i;
}

bool grow(gitlab_counts *c)
{
    // A slot takes 12 bytes. Under a limit of 256 KiB the table stops at 16,384 slots, as 32,768
    // would need 384 KiB; the old table then stays as it is.
    size_t capacity = c->capacity ? c->capacity * 2 : 256;
    if (capacity * (sizeof(uint64_t) + sizeof(uint32_t)) > c->bytes_max)
        return false;
    gitlab_counts grown = *c;
    grown.capacity = capacity;
    grown.keys = (uint64_t *)calloc(capacity, sizeof(uint64_t));
    grown.counts = (uint32_t *)calloc(capacity, sizeof(uint32_t));
    if (!grown.keys || !grown.counts)
        die("Out of memory!");
    for (size_t i = 0; i < c->capacity; i++)
        if (c->keys[i]) {
            // The slot depends on the capacity, so each key has to be placed anew.
            size_t k = slot_of(&grown, c->keys[i]);
            grown.keys[k] = c->keys[i];
            grown.counts[k] = c->counts[i];
        }
    free(c->keys);
    free(c->counts);
    *c = grown;
    return true;
}

char name_character(char c)
{
    bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '_' || c == '.' || c == '-';
    return kept ? c : '_';
}

void section_name(out_buffer *b, const char *name)
{
    for (const char *p = name; *p; p++)
        out_char(b, name_character(*p));
}

}  // namespace

uint64_t gitlab_sameness(const char *path, size_t path_length, line_kind kind, const char *text,
                         size_t text_length)
{
    uint64_t h = sameness_from(fingerprint_start(), path, path_length, kind, text, text_length);
    // 0 marks a free slot in the table of counts, so it can't be a key.
    return h ? h : 1;
}

void gitlab_fingerprint(uint64_t sameness, unsigned long before, char out[33])
{
    static const char hex[] = "0123456789abcdef";
    // The count in digits, so that every machine makes the same.
    char digits[24];
    char *p = digits + sizeof digits;
    // Writes the digits from the end backwards: 120 is stored as 0, 2, 1 and reads "120". The loop
    // runs at least once, so that 0 gives "0".
    do
        *--p = (char)('0' + before % 10);
    while ((before /= 10) != 0);
    uint64_t h[2];
    h[0] = fingerprint_add(sameness, p, (size_t)(digits + sizeof digits - p));
    h[1] = fingerprint_add(h[0] ^ 0x9e3779b97f4a7c15ull, "", 0);
    // Highest four bits first, 16 characters for each half.
    for (int part = 0; part < 2; part++)
        for (int i = 0; i < 16; i++)
            out[part * 16 + i] = hex[(h[part] >> (60 - 4 * i)) & 15];
    out[32] = '\0';
}

void gitlab_counts_open(gitlab_counts *c, size_t bytes_max)
{
    memset(c, 0, sizeof *c);
    c->bytes_max = bytes_max;
}

// Returns how often the key was counted before: 0 the first time, then 1, 2 and so on. The key
// must not be 0.
unsigned long gitlab_count(gitlab_counts *c, uint64_t key)
{
    if (c->capacity) {
        size_t i = slot_of(c, key);
        if (c->keys[i]) {
            // Stays at the highest value instead of wrapping to 0, which would repeat the first
            // fingerprints.
            return c->counts[i] == UINT32_MAX ? c->counts[i] : c->counts[i]++;
        }
    }
    // Keeps at least a quarter of the slots free, which slot_of needs to end its search. A new key
    // that finds no room is not stored and gets 0.
    if ((c->used + 1) * 4 > c->capacity * 3 && !grow(c))
        return 0;
    // Looked up only now, as growing moves the slots.
    size_t i = slot_of(c, key);
    c->keys[i] = key;
    c->counts[i] = 1;
    c->used++;
    return 0;
}

void gitlab_counts_close(gitlab_counts *c)
{
    free(c->keys);
    free(c->counts);
    memset(c, 0, sizeof *c);
}

size_t gitlab_counts_bytes(const gitlab_counts *c)
{
    return c->capacity * (sizeof(uint64_t) + sizeof(uint32_t));
}

void gitlab_issue(out_buffer *b, const ci_message *m, const char *path, size_t path_length,
                  uint64_t sameness, unsigned long before)
{
    char fingerprint[33];
    gitlab_fingerprint(sameness, before, fingerprint);
    out_text(b, "{\"description\":");
    json_string(b, m->text.bytes, m->text.length);
    out_text(b, ",\"check_name\":");
    // A message without a code is named by its kind.
    if (m->code.length)
        json_string(b, m->code.bytes, m->code.length);
    else
        out_text(b, m->kind == LINE_ERROR ? "\"error\"" : "\"warning\"");
    out_text(b, ",\"fingerprint\":\"");
    out_text(b, fingerprint);
    out_text(b, m->kind == LINE_ERROR ? "\",\"severity\":\"major\"" : "\",\"severity\":\"minor\"");
    out_text(b, ",\"location\":{\"path\":");
    json_string(b, path, path_length);
    out_text(b, ",\"lines\":{\"begin\":");
    out_number(b, m->line ? m->line : 1);
    out_text(b, "}}}");
}

// Opens a section whose visible title is header. The carriage return and the erase sequence hide
// the marker in a terminal.
void gitlab_section_start(out_buffer *b, unsigned long time, const char *name, const char *header,
                          size_t header_length)
{
    out_text(b, "\033[0Ksection_start:");
    out_number(b, time);
    out_char(b, ':');
    section_name(b, name);
    out_text(b, "\r\033[0K");
    size_t i = 0;
    while (i < header_length) {
        size_t size;
        long c = utf8_next(header + i, header_length - i, &size);
        // Control characters and invalid bytes become U+FFFD, as a carriage return or an escape in
        // the title could disturb the marker. Tabs are kept.
        if (c < 0 || (c < 0x20 && c != '\t') || c == 0x7f || (c >= 0x80 && c < 0xa0))
            out_text(b, "\xef\xbf\xbd");
        else
            out_add(b, header + i, size);
        i += size;
    }
    out_char(b, '\n');
}

namespace {

// Whether line is make's "make: ..." or "make[N]: ..." saying what.
bool make_says(const char *line, size_t length, const char *what)
{
    size_t i = 0;
    while (i < length && line[i] != ':' && line[i] != ' ')
        i++;
    // "make[2]: " gives i = 7 and word = 4, with "[" at 4. For "makefile: " i is 8 but an "f"
    // stands there, so it is refused.
    size_t word = i >= 5 && memcmp(line, "gmake", 5) == 0 ? 5 : i >= 4 && memcmp(line, "make", 4) == 0 ? 4 : 0;
    if (!word || (i != word && line[word] != '['))
        return false;
    size_t k = strlen(what);
    return length - i >= 2 + k && line[i] == ':' && line[i + 1] == ' ' &&
           memcmp(line + i + 2, what, k) == 0;
}

void section_name_of(unsigned long n, char *name)
{
    snprintf(name, 32, "huecap_make_%lu", n);
}

}  // namespace

// Returns 1 when the line opened a section, and is already in out as its title; 2 when it closed
// one, with only the marker in out; and 0 when nothing was added.
int gitlab_section_line(gitlab_sections *s, const char *line, size_t length, unsigned long time,
                        out_buffer *out)
{
    char name[32];
    if (make_says(line, length, "Entering directory ")) {
        if (s->depth == sizeof s->names / sizeof s->names[0])
            return 0;
        // Numbers are never reused, so a folder entered twice gets two names. After entering 1 and
        // 2 and leaving 2, the next one is 3.
        s->names[s->depth++] = ++s->next;
        section_name_of(s->next, name);
        gitlab_section_start(out, time, name, line, length);
        return 1;
    }
    if (make_says(line, length, "Leaving directory ") && s->depth) {
        section_name_of(s->names[--s->depth], name);
        gitlab_section_end(out, time, name);
        return 2;
    }
    return 0;
}

// Closes what is still open, innermost first, for a make that stopped without its "Leaving" lines.
void gitlab_sections_end(gitlab_sections *s, unsigned long time, out_buffer *out)
{
    char name[32];
    while (s->depth) {
        section_name_of(s->names[--s->depth], name);
        gitlab_section_end(out, time, name);
    }
}

// The name goes through the same replacement as at the start, so that the two markers match.
void gitlab_section_end(out_buffer *b, unsigned long time, const char *name)
{
    out_text(b, "\033[0Ksection_end:");
    out_number(b, time);
    out_char(b, ':');
    section_name(b, name);
    out_text(b, "\r\033[0K\n");
}
