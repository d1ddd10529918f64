/*
 * Reads CLOCK_MONOTONIC, which a change of the system's date does not move, as whole milliseconds
 * or nanoseconds.
 */
#include "clock.h"

#include <time.h>

long long monotonic_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

long long monotonic_ns(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000 + t.tv_nsec;
}
