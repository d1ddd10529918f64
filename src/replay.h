// Replaying the capture: coloured on a terminal, plain elsewhere.
#pragma once

// Replays the capture that capture_fd holds, from its start.
void colour_output(int capture_fd);
