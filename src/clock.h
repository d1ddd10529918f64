// Time for the replay's waits, and for the matcher's budget.
#pragma once

// Milliseconds on a clock that only goes forward.
long long monotonic_ms(void);
// Microseconds on the same clock.
long long monotonic_us(void);
