/*
 * Turns compiler messages into logissue commands for the Azure agent, and breaks commands that
 * stand in other text. One escaping loop serves both properties and messages; azure_issue builds a
 * command with it, and azure_add collects commands by kind until azure_write puts them out and
 * azure_free releases them. Apart from that, azure_guard and azure_guard_piece rewrite output
 * lines, using the same command test as the escaping. Their result is in out only when they return
 * 1.
 */
#include "ci_azure.h"

#include <string.h>
#include <strings.h>

#include "text.h"

namespace {

const char *const replacement = "\xef\xbf\xbd";
const char *const joiner = "\xe2\x80\x8d";   // ZERO WIDTH JOINER

// Whether p begins a command the agent acts on, or one of its formatting
// commands: "##vso[" in any case (be it the agent's own reading or not),
// or "##[".
bool command_at(const char *p, size_t n)
{
    return n >= 3 && p[0] == '#' && p[1] == '#' &&
           (p[2] == '[' || (n >= 6 && strncasecmp(p + 2, "vso[", 4) == 0));
}

// The sequences the agent turns back into characters.
bool decoded_by_agent(const char *p, size_t n)
{
    static const char *const codes[] = {"3B", "5D", "0D", "0A", "AZP25"};
    for (const char *code : codes) {
        size_t k = strlen(code);
        if (n >= k && strncasecmp(p, code, k) == 0)
            return true;
    }
    return false;
}

void escaped(out_buffer *b, const char *text, size_t length, bool property)
{
    size_t i = 0;
    while (i < length) {
        size_t size;
        long c = utf8_next(text + i, length - i, &size);
        // This test comes before the others, or the "#" would be copied as ordinary text. Only the
        // two signs are consumed here; what follows goes through the loop, so a "]" in a property
        // is still escaped.
        if (c == '#' && command_at(text + i, length - i)) {
            out_text(b, "##");
            out_text(b, joiner);
            i += 2;
            continue;
        }
        // "100%0A" becomes "100%AZP250A", which the agent reads back as "100%0A" and not as a line
        // end; the "%" in "50% off" stays as it is.
        if (c == '%' && decoded_by_agent(text + i + 1, length - i - 1))
            out_text(b, "%AZP25");
        else if (c == '\r')
            out_text(b, "%0D");
        else if (c == '\n')
            out_text(b, "%0A");
        else if (property && c == ';')
            out_text(b, "%3B");
        else if (property && c == ']')
            out_text(b, "%5D");
        else if (c < 0 || (c < 0x20 && c != '\t') || c == 0x7f)
            out_text(b, replacement);
        else
            out_add(b, text + i, size);
        i += size;
    }
}

}  // namespace

void azure_property(out_buffer *b, const char *text, size_t length)
{
    escaped(b, text, length, true);
}

void azure_message(out_buffer *b, const char *text, size_t length)
{
    escaped(b, text, length, false);
}

void azure_issue(out_buffer *b, const ci_message *m)
{
    out_text(b, m->kind == LINE_ERROR ? "##vso[task.logissue type=error;sourcepath="
                                      : "##vso[task.logissue type=warning;sourcepath=");
    azure_property(b, m->path.bytes, m->path.length);
    // A line or column of 0 means none is known, and its property is left out.
    if (m->line) {
        out_text(b, ";linenumber=");
        out_number(b, m->line);
    }
    if (m->column) {
        out_text(b, ";columnnumber=");
        out_number(b, m->column);
    }
    if (m->code.length) {
        out_text(b, ";code=");
        azure_property(b, m->code.bytes, m->code.length);
    }
    out_text(b, ";]");
    azure_message(b, m->text.bytes, m->text.length);
    out_char(b, '\n');
}

bool azure_quotes_source(const char *line, size_t length)
{
    size_t i = 0;
    // Colour: ESC [ parameters final.
    while (i + 1 < length && line[i] == '\033' && line[i + 1] == '[') {
        i += 2;
        while (i < length && (unsigned char)line[i] >= 0x20 && (unsigned char)line[i] < 0x40)
            i++;
        if (i < length)
            i++;
    }
    while (i < length && line[i] == ' ')
        i++;
    size_t number = i;
    while (i < length && line[i] >= '0' && line[i] <= '9')
        i++;
    // Moving past "+++" makes i differ from number, so these marks count as a line number in the
    // test below.
    if (i == number && starts_with(line + i, length - i, "+++"))
        i += 3;
    while (i < length && line[i] == ' ')
        i++;
    if (i >= length || !strchr("|+~-", line[i]))
        return false;
    // A bar alone marks the line; the other signs follow a number.
    if (line[i] != '|' && i == number)
        return false;
    // "12 | x" and "12 + x" pass, "12 -x" does not: a sign other than the bar needs a blank or the
    // end of the line after it.
    return i + 1 == length || line[i + 1] == ' ' || line[i] == '|';
}

int azure_guard(const char *line, size_t length, bool message, out_buffer *out)
{
    if (!memchr(line, '#', length) || !(message || azure_quotes_source(line, length)))
        return 0;
    bool broken = false;
    size_t i = 0;
    size_t from = 0;
    while (i + 2 < length) {
        if (command_at(line + i, length - i)) {
            // Cleared only at the first hit, so out keeps what it held when there is nothing to
            // break. For "a##[b", "a##" and the joiner go out here and "[b" after the loop.
            if (!broken)
                out->length = 0;
            out_add(out, line + from, i + 2 - from);
            out_text(out, joiner);
            from = i + 2;
            broken = true;
        }
        i++;
    }
    if (!broken)
        return 0;
    out_add(out, line + from, length - from);
    return 1;
}

int azure_guard_piece(const char *piece, size_t length, out_buffer *out)
{
    // "#" covers a piece ending in "##" too. After "a ##vs" the rest may begin with "o[", so the
    // joiner has to go in between.
    static const char *const starts[] = {"#", "##v", "##vs", "##vso"};
    bool open_end = false;
    for (const char *start : starts) {
        size_t k = strlen(start);
        if (length >= k && strncasecmp(piece + length - k, start, k) == 0)
            open_end = true;
    }
    bool broken = azure_guard(piece, length, true, out);
    if (!broken && !open_end)
        return 0;
    if (!broken) {
        out->length = 0;
        out_add(out, piece, length);
    }
    if (open_end)
        out_text(out, joiner);
    return 1;
}

void azure_add(azure_issues *a, const ci_message *m)
{
    int which = m->kind == LINE_ERROR ? 0 : 1;
    // After twelve errors the buffer holds ten commands and left_out[0] is 2; warnings are counted
    // apart.
    if (a->count[which] == azure_shown_max) {
        a->left_out[which]++;
        return;
    }
    azure_issue(&a->commands[which], m);
    a->count[which]++;
}

void azure_write(const azure_issues *a, out_buffer *b)
{
    for (int which = 0; which < 2; which++)
        out_add(b, a->commands[which].bytes, a->commands[which].length);
    if (a->left_out[0] || a->left_out[1]) {
        char more[128];
        more_messages(more, sizeof more, a->left_out[0], a->left_out[1]);
        out_text(b, "huecap: ");
        out_text(b, more);
        // The 10 is spelled out in this text and must change together with azure_shown_max.
        out_text(b, " not reported as issues: the agent keeps 10 of each\n");
    }
}

void azure_free(azure_issues *a)
{
    out_free(&a->commands[0]);
    out_free(&a->commands[1]);
    // Has to follow the two out_free calls, as it wipes the buffers' pointers along with the
    // counts.
    memset(a, 0, sizeof *a);
}
