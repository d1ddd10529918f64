/*
 * Writes errors and warnings as Markdown list items and starts the agent that posts them.
 * buildkite_item puts the place in a code span where it can, and sends the message through
 * buildkite_markdown for escaping. buildkite_annotate builds the argument list and returns the
 * result of ci_run_with_input unchanged.
 */
#include "ci_buildkite.h"

#include <string.h>

#include "ci_system.h"

void buildkite_markdown(out_buffer *b, const char *text, size_t length)
{
    size_t i = 0;
    while (i < length) {
        size_t size;
        long c = utf8_next(text + i, length - i, &size);
        // "a_b <T>" becomes "a\_b &lt;T&gt;". In the backslash branch, c < 0x80 must be tested
        // before strchr, which narrows its argument to a char: U+012A would otherwise match "*"
        // (0x2a).
        if (c == '<')
            out_text(b, "&lt;");
        else if (c == '>')
            out_text(b, "&gt;");
        else if (c == '&')
            out_text(b, "&amp;");
        else if (c == '\r' || c == '\n')
            out_char(b, ' ');
        else if (c < 0 || (c < 0x20 && c != '\t') || c == 0x7f || (c >= 0x80 && c < 0xa0))
            out_text(b, "\xef\xbf\xbd");
        else if (c < 0x80 && strchr("\\`*_{}[]()#+-.!|~\"'=:", (int)c) && c)
            out_char(b, '\\'), out_char(b, (char)c);
        else
            out_add(b, text + i, size);
        i += size;
    }
}

void buildkite_item(out_buffer *b, const ci_message *m, const char *path, size_t path_length)
{
    out_text(b, m->kind == LINE_ERROR ? "- **error** " : "- **warning** ");
    out_char(b, '`');
    // A code span shows its text as it is, but for a backtick, which
    // would end it: a path with one is shown as plain text.
    bool plain = memchr(path, '`', path_length) != 0;
    if (plain) {
        // Takes back the opening backtick written just above.
        b->length--;
        buildkite_markdown(b, path, path_length);
    } else {
        size_t i = 0;
        while (i < path_length) {
            size_t size;
            long c = utf8_next(path + i, path_length - i, &size);
            // Tabs and line ends are replaced here too, so a path cannot split the item over two
            // lines.
            if (c < 0 || c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0))
                out_text(b, "\xef\xbf\xbd");
            else
                out_add(b, path + i, size);
            i += size;
        }
    }
    if (m->line) {
        out_char(b, ':');
        out_number(b, m->line);
        if (m->column) {
            out_char(b, ':');
            out_number(b, m->column);
        }
    }
    if (!plain)
        out_char(b, '`');
    out_char(b, ' ');
    buildkite_markdown(b, m->text.bytes, m->text.length);
    out_char(b, '\n');
}

int buildkite_annotate(int body_fd, const char *style, int output_fd, int deadline_ms)
{
    char *argv[] = {(char *)"buildkite-agent", (char *)"annotate", (char *)"--style",
                    (char *)style, (char *)"--context", (char *)"huecap", 0};
    return ci_run_with_input(argv, body_fd, output_fd, deadline_ms);
}
