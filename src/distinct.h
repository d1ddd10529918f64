// Which lines were seen before, told by a 64-bit fingerprint of each: eight
// bytes a line however long it is, in a table that grows up to a bound and
// no further.
//
// Two lines with one fingerprint pass for one: with a hundred thousand
// lines that happens once in some ten thousand million runs.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct distinct_set {
    uint64_t *slots;     // 0 marks a free slot
    size_t capacity;     // a power of two
    size_t count;
    size_t bytes_max;
};

// The table grows to at most bytes_max bytes.
void distinct_open(distinct_set *s, size_t bytes_max);
void distinct_close(distinct_set *s);

// A fingerprint is built from one or more pieces, starting from
// fingerprint_start(); pieces are told apart from each other.
uint64_t fingerprint_start(void);
uint64_t fingerprint_add(uint64_t fingerprint, const char *bytes, size_t length);

enum distinct_result {
    SEEN_BEFORE,
    SEEN_FIRST,          // and kept
    SEEN_UNTOLD,         // not seen, and no room left to keep it
};
distinct_result distinct_add(distinct_set *s, uint64_t fingerprint);

// The memory the table holds.
size_t distinct_bytes(const distinct_set *s);
