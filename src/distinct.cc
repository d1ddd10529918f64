#include "distinct.h"

#include <stdlib.h>
#include <string.h>

#include "report.h"

namespace {

// A table is at most three quarters full, so that a search ends soon.
bool crowded(size_t count, size_t capacity)
{
    return (count + 1) * 4 > capacity * 3;
}

// A fingerprint's bits mixed through once more (splitmix64's last steps):
// the low bits pick a slot.
uint64_t mixed(uint64_t h)
{
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebull;
    h ^= h >> 31;
    return h ? h : 1;
}

void place(uint64_t *slots, size_t capacity, uint64_t key)
{
    size_t i = (size_t)key & (capacity - 1);
    while (slots[i] != 0 && slots[i] != key)
        i = (i + 1) & (capacity - 1);
    slots[i] = key;
}

bool grow(distinct_set *s)
{
    size_t capacity = s->capacity ? s->capacity * 2 : 256;
    if (capacity * sizeof(uint64_t) > s->bytes_max)
        return false;
    uint64_t *slots = (uint64_t *)calloc(capacity, sizeof(uint64_t));
    if (!slots)
        die("Out of memory!");
    for (size_t i = 0; i < s->capacity; i++)
        if (s->slots[i])
            place(slots, capacity, s->slots[i]);
    free(s->slots);
    s->slots = slots;
    s->capacity = capacity;
    return true;
}

}  // namespace

void distinct_open(distinct_set *s, size_t bytes_max)
{
    memset(s, 0, sizeof *s);
    s->bytes_max = bytes_max;
}

void distinct_close(distinct_set *s)
{
    free(s->slots);
    memset(s, 0, sizeof *s);
}

uint64_t fingerprint_start(void)
{
    return 0xcbf29ce484222325ull;
}

namespace {

uint64_t rotated(uint64_t x, int bits)
{
    return x << bits | x >> (64 - bits);
}

// One step of eight bytes, as MurmurHash3's: each bit of the word
// reaches most of the state.
uint64_t step(uint64_t h, uint64_t word)
{
    h ^= rotated(word * 0x87c37b91114253d5ull, 31) * 0x4cf5ad432745937full;
    return rotated(h, 27) * 5 + 0x52dce729;
}

}  // namespace

uint64_t fingerprint_add(uint64_t h, const char *bytes, size_t length)
{
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        memcpy(&word, bytes + i, 8);
        h = step(h, word);
    }
    uint64_t last = 0;
    if (length > i)
        memcpy(&last, bytes + i, length - i);
    // The length ends the piece: "ab" then "c" is not "a" then "bc".
    h = step(step(h, last), length);
    // Mixed through, so that a few low bits pick a slot well.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    return h ^ h >> 33;
}

distinct_result distinct_add(distinct_set *s, uint64_t fingerprint)
{
    uint64_t key = mixed(fingerprint);
    if (s->capacity) {
        size_t i = (size_t)key & (s->capacity - 1);
        while (s->slots[i] != 0) {
            if (s->slots[i] == key)
                return SEEN_BEFORE;
            i = (i + 1) & (s->capacity - 1);
        }
    }
    if ((!s->capacity || crowded(s->count, s->capacity)) && !grow(s))
        return SEEN_UNTOLD;
    place(s->slots, s->capacity, key);
    s->count++;
    return SEEN_FIRST;
}

size_t distinct_bytes(const distinct_set *s)
{
    return s->capacity * sizeof(uint64_t);
}
