// The colour sequences huecap writes, as a console without escape
// sequences shows colour: its text attribute, background in bits 4-7 and
// foreground in bits 0-3 of the PC palette. Resets go back to the
// attribute the console had at the start; every other byte is text.
#pragma once

#include <stddef.h>

struct attribute_reader {
    int normal;        // the console's attribute at the start
    int attribute;     // the one in effect
    int state;         // where in a sequence the last bytes stopped
    unsigned value;
    int values[16];
    size_t count;
    char held[64];     // a sequence begun but not ended yet
    size_t held_length;
};

void attributes_open(attribute_reader *r, int normal);
// Hands the text of p[0..n) to text and each change of attribute to
// attribute, in order. A sequence cut short at the end waits for the next
// call; one that is no colour change goes to text whole.
void attributes_feed(attribute_reader *r, const char *p, size_t n,
                     void (*text)(void *, const char *, size_t),
                     void (*attribute)(void *, int), void *context);
