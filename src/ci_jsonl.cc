/*
 * Appends one message and the notes under it to the caller's buffer as a single JSON object on one
 * line, in one pass. The message and its notes share one writer for path and range, and an
 * optional part that is absent is left out instead of being written as null.
 */
#include "ci_jsonl.h"

#include "json_text.h"

static void location(out_buffer *b, const ci_message *m)
{
    out_text(b, "{\"path\":");
    json_string(b, m->path.bytes, m->path.length);
    if (m->line) {
        out_text(b, ",\"range\":{\"start\":{\"line\":");
        out_number(b, m->line);
        if (m->column) {
            out_text(b, ",\"column\":");
            out_number(b, m->column);
        }
        out_text(b, "}}");
    }
    out_char(b, '}');
}

void jsonl_message(out_buffer *b, const ci_message *m, const ci_message *notes, size_t note_count)
{
    out_text(b, "{\"message\":");
    json_string(b, m->text.bytes, m->text.length);
    out_text(b, ",\"location\":");
    location(b, m);
    out_text(b, m->kind == LINE_ERROR     ? ",\"severity\":\"ERROR\""
                : m->kind == LINE_WARNING ? ",\"severity\":\"WARNING\""
                                          : ",\"severity\":\"INFO\"");
    if (m->code.length) {
        out_text(b, ",\"code\":{\"value\":");
        json_string(b, m->code.bytes, m->code.length);
        out_char(b, '}');
    }
    if (m->tool.length) {
        out_text(b, ",\"source\":{\"name\":");
        json_string(b, m->tool.bytes, m->tool.length);
        out_char(b, '}');
    }
    // Without notes the key is left out, so no empty array appears.
    if (note_count) {
        out_text(b, ",\"related_locations\":[");
        for (size_t i = 0; i < note_count; i++) {
            out_text(b, i ? ",{\"message\":" : "{\"message\":");
            json_string(b, notes[i].text.bytes, notes[i].text.length);
            out_text(b, ",\"location\":");
            location(b, &notes[i]);
            out_char(b, '}');
        }
        out_char(b, ']');
    }
    out_text(b, "}\n");
}
