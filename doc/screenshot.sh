#!/bin/bash
# Makes doc/demo.svg, the picture at the top of the README, from a real run
# of huecap on the bundled example on a pseudo-terminal.
#
#   doc/screenshot.sh [BUILD_DIR [OUTPUT]]   (default: build, doc/demo.svg)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
output=${2:-$root/doc/demo.svg}
command="huecap gcc -Wall -fsyntax-only examples/demo.c"

cd "$root"
raw=$(mktemp)
trap 'rm -f "$raw"' EXIT
# The run's own profile and link form, not the user's.
TERM=xterm NO_COLOR= HUECAP_LINKS=file HOME=/nonexistent DJDIR= \
    script -qec "$build/$command" /dev/null > "$raw" || true

# The terminal's escapes become SVG: the 16 colours as a typical dark
# terminal shows them, a link underlined as terminals draw one, and every
# other escape dropped, since an ESC byte is no character XML allows.
LC_ALL=C awk -v prompt="\$ $command" '
function esc(s) { gsub(/&/, "\\&amp;", s); gsub(/</, "\\&lt;", s); gsub(/>/, "\\&gt;", s); return s }
function span(text,   attrs) {
    if (text == "") return ""
    attrs = ""
    if (fg != "") attrs = attrs " fill=\"" fg "\""
    if (linked) attrs = attrs " text-decoration=\"underline\""
    return attrs == "" ? esc(text) : "<tspan" attrs ">" esc(text) "</tspan>"
}
BEGIN {
    split("30 #3b3b3b 31 #e05561 32 #8cc265 33 #e5e510 34 #4aa5f0 35 #c162de 36 #42b3c2 37 #d4d4d4 " \
          "90 #767676 91 #ff616e 92 #a5e075 93 #f5f543 94 #4dc4ff 95 #de73ff 96 #4cd1e0 97 #ffffff", p, " ")
    for (i = 1; i < 32; i += 2) colour[p[i]] = p[i + 1]
    n = 0; fg = ""; linked = 0
    line[n++] = "<tspan fill=\"#8cc265\">" esc(prompt) "</tspan>"
}
{
    gsub(/\r/, "")
    out = ""; rest = $0
    while ((i = index(rest, "\033")) > 0) {
        out = out span(substr(rest, 1, i - 1))
        kind = substr(rest, i + 1, 1)
        rest = substr(rest, i + 2)
        if (kind == "[") {
            # Parameters, then the final byte; only SGR changes what is drawn.
            match(rest, /^[0-?]*[ -\/]*[@-~]/)
            if (RSTART == 0) { rest = ""; break }
            sequence = substr(rest, 1, RLENGTH)
            rest = substr(rest, RLENGTH + 1)
            if (substr(sequence, RLENGTH, 1) == "m") {
                code = substr(sequence, 1, RLENGTH - 1)
                fg = (code in colour) ? colour[code] : ""
            }
        } else if (kind == "]") {
            # Up to BEL or ESC "\"; OSC 8 with a URI opens a link, without one closes it.
            end = index(rest, "\007"); st = index(rest, "\033\\")
            if (end == 0 || (st > 0 && st < end)) { end = st; width = 2 } else width = 1
            if (end == 0) { rest = ""; break }
            body = substr(rest, 1, end - 1)
            rest = substr(rest, end + width)
            if (substr(body, 1, 2) == "8;")
                linked = (body !~ /^8;[^;]*;$/)
        } else {
            rest = substr(rest, 2)
        }
    }
    line[n++] = out span(rest)
}
END {
    height = 20 + 18 * n
    printf "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"720\" height=\"%d\" font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" font-size=\"13\">\n", height
    printf "<rect width=\"100%%\" height=\"100%%\" rx=\"6\" fill=\"#1e1e1e\"/>\n"
    for (k = 0; k < n; k++)
        printf "<text x=\"12\" y=\"%d\" fill=\"#d4d4d4\" xml:space=\"preserve\">%s</text>\n", 24 + 18 * k, line[k]
    print "</svg>"
}' "$raw" > "$output"
echo "wrote $output"
