// The PC text palette huecap's colours are numbered in: 0 black .. 7
// light grey, and the same plus 8 for the bright ones.
#pragma once

enum {
    BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LIGHTGRAY,
    DARKGRAY, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN, LIGHTRED, LIGHTMAGENTA, YELLOW, WHITE
};

// The one mapping between the palette and ANSI's colour digits, both
// ways: the PC palette orders blue-green-red, ANSI red-green-blue, and
// swapping red and blue undoes itself. pc_ansi[d] is the PC colour of
// ANSI digit d, and pc_ansi[c & 7] the ANSI digit of PC colour c.
inline constexpr int pc_ansi[8] = {BLACK, RED, GREEN, BROWN, BLUE, MAGENTA, CYAN, LIGHTGRAY};
