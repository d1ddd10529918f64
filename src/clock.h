// Time for the replay's waits.
#pragma once

// Milliseconds on a clock that only goes forward.
long long monotonic_ms(void);
