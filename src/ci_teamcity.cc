/*
 * Builds each service message by appending fixed text and escaped values to the caller's buffer,
 * keeping no state between calls. Every value that comes from a message or a path goes through one
 * escaper, so a quote or newline in it can't end the value or the line early. Inspection types and
 * inspections take their id from the same function, which is what ties them together.
 */
#include "ci_teamcity.h"

#include <stdio.h>

#include "distinct.h"

void teamcity_value(out_buffer *b, const char *text, size_t length)
{
    size_t i = 0;
    while (i < length) {
        size_t size;
        long c = utf8_next(text + i, length - i, &size);
        const char *code = c == '\'' ? "|'"
                           : c == '|' ? "||"
                           : c == '[' ? "|["
                           : c == ']' ? "|]"
                           : c == '\n' ? "|n"
                           : c == '\r' ? "|r"
                           : c == 0x85 ? "|x"
                           : c == 0x2028 ? "|l"
                           : c == 0x2029 ? "|p"
                                         : 0;
        if (code) {
            out_text(b, code);
        } else if (c < 0 || (c < 0x20 && c != '\t') || c == 0x7f || (c >= 0x80 && c < 0xa0)) {
            // At most seven characters and the terminator: c is below 0xa0 here, or is replaced by
            // U+FFFD. ESC becomes |0x001B.
            char escape[24];
            snprintf(escape, sizeof escape, "|0x%04lX", c < 0 ? 0xfffdul : (unsigned long)c);
            out_text(b, escape);
        } else {
            out_add(b, text + i, size);
        }
        i += size;
    }
}

ci_text teamcity_type(const ci_message *m)
{
    if (m->code.length)
        return m->code;
    // Any kind but LINE_ERROR, a note included, falls under "warning".
    return m->kind == LINE_ERROR ? ci_text{"error", 5} : ci_text{"warning", 7};
}

void teamcity_inspection_type(out_buffer *b, const ci_message *m)
{
    ci_text type = teamcity_type(m);
    out_text(b, "##teamcity[inspectionType id='");
    teamcity_value(b, type.bytes, type.length);
    out_text(b, "' name='");
    teamcity_value(b, type.bytes, type.length);
    out_text(b, "' description='");
    if (m->tool.length) {
        teamcity_value(b, m->tool.bytes, m->tool.length);
        out_char(b, ' ');
    }
    out_text(b, m->code.length ? "messages of " : "messages that name no code: ");
    teamcity_value(b, type.bytes, type.length);
    out_text(b, "' category='Compiler warnings']\n");
}

void teamcity_inspection(out_buffer *b, const ci_message *m, const char *file, size_t file_length)
{
    ci_text type = teamcity_type(m);
    out_text(b, "##teamcity[inspection typeId='");
    teamcity_value(b, type.bytes, type.length);
    out_text(b, "' message='");
    teamcity_value(b, m->text.bytes, m->text.length);
    out_text(b, "' file='");
    teamcity_value(b, file, file_length);
    out_text(b, "' line='");
    out_number(b, m->line);
    out_text(b, m->kind == LINE_ERROR ? "' SEVERITY='ERROR']\n" : "' SEVERITY='WARNING']\n");
}

void teamcity_build_problem(out_buffer *b, const char *file, size_t file_length,
                            const ci_message *m)
{
    out_text(b, "##teamcity[buildProblem description='");
    teamcity_value(b, file, file_length);
    out_char(b, ':');
    out_number(b, m->line);
    out_text(b, ": ");
    // TeamCity keeps 4000 characters of a description.
    size_t length = m->text.length < 3000 ? m->text.length : 3000;
    // Steps back over continuation bytes so that the cut splits no character: with a three-byte
    // one at 2999, byte 3000 is a continuation, so 2999 bytes are kept.
    while (length && length < m->text.length && ((unsigned char)m->text.bytes[length] & 0xc0) == 0x80)
        length--;
    teamcity_value(b, m->text.bytes, length);
    // The key takes in the file and the whole text, even what was cut above, but not the line
    // number, so an error that only moves within its file keeps its identity.
    uint64_t key = fingerprint_add(fingerprint_start(), file, file_length);
    key = fingerprint_add(key, m->text.bytes, m->text.length);
    char identity[40];
    // Seven characters and 16 hex digits make 23, well within TeamCity's limit.
    snprintf(identity, sizeof identity, "huecap-%016llx", (unsigned long long)key);
    out_text(b, "' identity='");
    out_text(b, identity);
    out_text(b, "']\n");
}
