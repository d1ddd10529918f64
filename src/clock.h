// Time for the replay's waits, and for the matcher's budget.
#pragma once

// Milliseconds on a clock that only goes forward.
long long monotonic_ms(void);
// Nanoseconds on the same clock.
long long monotonic_ns(void);
