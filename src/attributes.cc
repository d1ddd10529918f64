/*
 * Splits a byte stream into plain text and changes of a console attribute, handing both to
 * callbacks in the order they came. A three-state machine gathers each escape sequence in the
 * reader, so one cut between two calls goes on in the next. When it ends in "m", its numbers are
 * applied one after another to the attribute in effect; otherwise the held bytes go out as text.
 */
#include "attributes.h"

#include <string.h>

#include "palette.h"

// IN_TEXT has to stay zero: attributes_open clears the whole reader and relies on that to start
// outside a sequence.
enum { IN_TEXT, AFTER_ESC, IN_CSI };

void attributes_open(attribute_reader *r, int normal)
{
    memset(r, 0, sizeof *r);
    r->normal = r->attribute = normal;
}

static int apply(const attribute_reader *r, int attribute, int value)
{
    int fg = attribute & 15, bg = attribute & 0xf0;
    if (value == 0)
        return r->normal;
    if (value >= 30 && value <= 37)
        return bg | pc_ansi[value - 30];
    if (value >= 90 && value <= 97)
        return bg | pc_ansi[value - 90] | 8;
    // With normal 0x07 and attribute 0x1c, 39 gives 0x10 | 0x07 = 0x17 and 49 gives 0x0c | 0x00 =
    // 0x0c.
    if (value == 39)
        return bg | (r->normal & 15);
    if (value >= 40 && value <= 47)
        return fg | pc_ansi[value - 40] << 4;
    if (value == 49)
        return fg | (r->normal & 0xf0);
    return attribute;  // bold, underline and the rest: the console has none of them
}

void attributes_feed(attribute_reader *r, const char *p, size_t n,
                     void (*text)(void *, const char *, size_t),
                     void (*attribute)(void *, int), void *context)
{
    const char *end = p + n;
    const char *run = p;  // text not handed on yet
    while (p < end) {
        if (r->state == IN_TEXT) {
            const char *esc = (const char *)memchr(p, 0x1b, (size_t)(end - p));
            if (!esc) {
                p = end;
                break;
            }
            if (esc > run)
                text(context, run, (size_t)(esc - run));
            p = esc;
            run = esc;
        }
        if (r->held_length == sizeof r->held) {
            // Longer than any colour change: text.
            text(context, r->held, r->held_length);
            r->state = IN_TEXT;
            r->held_length = 0;
            run = p;
            continue;
        }
        unsigned char c = (unsigned char)*p++;
        r->held[r->held_length++] = (char)c;
        int done = 0, colour = 0;
        switch (r->state) {
        case IN_TEXT:
            r->state = AFTER_ESC;
            break;
        case AFTER_ESC:
            if (c == '[') {
                r->state = IN_CSI;
                r->value = 0;
                r->count = 0;
            } else {
                done = 1;
            }
            break;
        case IN_CSI:
            if (c >= '0' && c <= '9') {
                r->value = r->value * 10 + (c - '0');
                // The cap keeps a long run of digits from overflowing; 1000 is no code that apply
                // knows, so it changes nothing.
                if (r->value > 1000)
                    r->value = 1000;
            } else if (c == ';' || c == 'm') {
                // An empty parameter counts as 0, so ESC [ m is a reset. Numbers past the
                // sixteenth are dropped.
                if (r->count < sizeof r->values / sizeof *r->values)
                    r->values[r->count++] = (int)r->value;
                r->value = 0;
                if (c == 'm') {
                    done = colour = 1;
                }
            } else {
                done = 1;
            }
            break;
        }
        if (!done)
            continue;
        if (colour) {
            int a = r->attribute;
            for (size_t k = 0; k < r->count; k++)
                a = apply(r, a, r->values[k]);
            r->attribute = a;
            attribute(context, a);
        } else {
            text(context, r->held, r->held_length);  // no colour change: as they came
        }
        r->state = IN_TEXT;
        r->held_length = 0;
        run = p;
    }
    // In the other states the last bytes are already in held and wait there, so handing them on
    // here would show them twice.
    if (r->state == IN_TEXT && p > run)
        text(context, run, (size_t)(p - run));
}
