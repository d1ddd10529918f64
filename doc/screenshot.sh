#!/bin/bash
# Makes doc/demo.svg, the picture at the top of the README, from a real run
# of huecap on the bundled example on a pseudo-terminal.
#
#   doc/screenshot.sh [BUILD_DIR]      (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
command="huecap gcc -Wall -fsyntax-only examples/demo.c"

cd "$root"
raw=$(mktemp)
trap 'rm -f "$raw"' EXIT
TERM=xterm NO_COLOR= script -qec "$build/$command" /dev/null > "$raw" || true

# The terminal's escapes become SVG colours: the 16 colours as a typical
# dark terminal shows them.
awk -v prompt="\$ $command" '
function esc(s) { gsub(/&/, "\\&amp;", s); gsub(/</, "\\&lt;", s); gsub(/>/, "\\&gt;", s); return s }
BEGIN {
    split("30 #3b3b3b 31 #e05561 32 #8cc265 33 #e5e510 34 #4aa5f0 35 #c162de 36 #42b3c2 37 #d4d4d4 " \
          "90 #767676 91 #ff616e 92 #a5e075 93 #f5f543 94 #4dc4ff 95 #de73ff 96 #4cd1e0 97 #ffffff", p, " ")
    for (i = 1; i < 32; i += 2) colour[p[i]] = p[i + 1]
    n = 0; fg = ""
    line[n++] = "<tspan fill=\"#8cc265\">" esc(prompt) "</tspan>"
}
{
    gsub(/\r/, "")
    out = ""; rest = $0
    while ((i = index(rest, "\033[")) > 0) {
        text = substr(rest, 1, i - 1)
        if (text != "") out = out (fg == "" ? esc(text) : "<tspan fill=\"" fg "\">" esc(text) "</tspan>")
        rest = substr(rest, i + 2)
        j = index(rest, "m")
        code = substr(rest, 1, j - 1)
        rest = substr(rest, j + 1)
        fg = (code in colour) ? colour[code] : ""
    }
    if (rest != "") out = out (fg == "" ? esc(rest) : "<tspan fill=\"" fg "\">" esc(rest) "</tspan>")
    line[n++] = out
}
END {
    height = 20 + 18 * n
    printf "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"720\" height=\"%d\" font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" font-size=\"13\">\n", height
    printf "<rect width=\"100%%\" height=\"100%%\" rx=\"6\" fill=\"#1e1e1e\"/>\n"
    for (k = 0; k < n; k++)
        printf "<text x=\"12\" y=\"%d\" fill=\"#d4d4d4\" xml:space=\"preserve\">%s</text>\n", 24 + 18 * k, line[k]
    print "</svg>"
}' "$raw" > "$root/doc/demo.svg"
echo "wrote doc/demo.svg"
