/*
 * Writes messages as SARIF results, and reads and rewrites the end of a report so that several
 * runs can add to it. Results carry absolute file URIs, which sarif_relative later shortens
 * against a base on lines already written. The tail holds what has to pass from run to run: the
 * base, the build, the count left out and the rules. Its reader looks for exact text instead of
 * parsing JSON, so it and the writer must change together. Strings read from a tail stay escaped,
 * and are written back as they are.
 */
#include "ci_sarif.h"

#include <stdlib.h>
#include <string.h>

#include "json_text.h"
#include "text.h"

const char *const sarif_head =
    "{\"$schema\":\"https://json.schemastore.org/sarif-2.1.0.json\",\"version\":\"2.1.0\","
    "\"runs\":[{\"results\":[";
// Starts with a raw newline, which a JSON string cannot hold, so no message text can be mistaken
// for it.
const char *const sarif_tail_marker = "\n],\"originalUriBaseIds\":";

namespace {

void physical_location(out_buffer *b, const ci_message *m)
{
    // Writes a member without braces around it; the caller opens and closes the object, as a
    // related location puts an id and a message in it too.
    out_text(b, "\"physicalLocation\":{\"artifactLocation\":{\"uri\":\"");
    sarif_file_uri(b, m->path.bytes, m->path.length);
    out_char(b, '"');
    out_char(b, '}');
    // Lines and columns count from 1; a tool's 0 is none.
    if (m->line) {
        out_text(b, ",\"region\":{\"startLine\":");
        out_number(b, m->line);
        if (m->column) {
            out_text(b, ",\"startColumn\":");
            out_number(b, m->column);
        }
        out_char(b, '}');
    }
    out_char(b, '}');
}

// The value of "key":"..." in text, or a length of 0.
ci_text string_after(const char *text, size_t length, const char *key)
{
    const char *end = text + length;
    size_t k = strlen(key);
    for (const char *p = text; p + k <= end; p++) {
        if (memcmp(p, key, k) != 0)
            continue;
        const char *start = p + k;
        const char *q = start;
        // The key passed in ends with the value's opening quote, so this looks for the closing
        // one. A backslash takes the next character with it: in a\"b" the value is a\"b, still
        // escaped. Without a closing quote the result is empty, as if the key were absent.
        while (q < end && *q != '"') {
            if (*q == '\\' && q + 1 < end)
                q++;
            q++;
        }
        return q < end ? ci_text{start, (size_t)(q - start)} : ci_text{"", 0};
    }
    return ci_text{"", 0};
}

}  // namespace

void sarif_file_uri(out_buffer *b, const char *path, size_t length)
{
    // The host is left empty, so the absolute path follows the two slashes at once.
    out_text(b, "file://");
    out_path_encoded(b, path, length);
}

void sarif_result(out_buffer *b, const ci_message *m, const ci_message *notes, size_t note_count)
{
    out_char(b, '{');
    if (m->code.length) {
        out_text(b, "\"ruleId\":");
        json_string(b, m->code.bytes, m->code.length);
        out_char(b, ',');
    }
    // Anything but an error, a note included, goes out as a warning.
    out_text(b, m->kind == LINE_ERROR ? "\"level\":\"error\"" : "\"level\":\"warning\"");
    out_text(b, ",\"message\":{\"text\":");
    json_string(b, m->text.bytes, m->text.length);
    out_text(b, "},\"locations\":[{");
    physical_location(b, m);
    out_text(b, "}]");
    if (note_count) {
        out_text(b, ",\"relatedLocations\":[");
        for (size_t i = 0; i < note_count; i++) {
            if (i)
                out_char(b, ',');
            out_text(b, "{\"id\":");
            // The index serves as id: it starts at 0 and is unique within this result only.
            out_number(b, i);
            out_text(b, ",\"message\":{\"text\":");
            json_string(b, notes[i].text.bytes, notes[i].text.length);
            out_text(b, "},");
            physical_location(b, &notes[i]);
            out_char(b, '}');
        }
        out_char(b, ']');
    }
    out_char(b, '}');
}

void sarif_relative(const char *line, size_t length, const char *base_uri, out_buffer *out)
{
    // A quote inside a string is escaped, so this key is always one.
    static const char key[] = "{\"uri\":\"";
    const size_t k = sizeof key - 1;
    size_t base = strlen(base_uri);
    size_t from = 0;
    for (size_t i = 0; i + k <= length; i++) {
        // Searches only where the whole key still fits: with 20 bytes and a key of 8, the last
        // place is 12.
        const char *brace = (const char *)memchr(line + i, '{', length - k + 1 - i);
        if (!brace)
            break;
        i = (size_t)(brace - line);
        if (memcmp(line + i, key, k) != 0)
            continue;
        size_t start = i + k;
        const char *close = (const char *)memchr(line + start, '"', length - start);
        if (!close)
            break;
        size_t end = (size_t)(close - line);
        if (end - start > base && memcmp(line + start, base_uri, base) == 0) {
            out_add(out, line + from, start - from);
            out_add(out, line + start + base, end - start - base);
            out_text(out, "\",\"uriBaseId\":\"%SRCROOT%");
            from = end;
        }
        i = end;
    }
    // Copies what follows the last change, or the whole line when there was none.
    out_add(out, line + from, length - from);
}

int sarif_read_tail(const char *text, size_t length, sarif_tail *t)
{
    size_t k = strlen(sarif_tail_marker);
    if (length < k || memcmp(text, sarif_tail_marker, k) != 0)
        return 0;
    // Starts past the marker, whose own first byte is a newline. The line it ends holds all the
    // values but the rules.
    const char *nl = (const char *)memchr(text + k, '\n', length - k);
    if (!nl)
        return 0;
    size_t first = (size_t)(nl - text);
    ci_text base = string_after(text, first, "\"%SRCROOT%\":{\"uri\":\"");
    ci_text build = string_after(text, first, "\"huecapBuild\":\"");
    // Refused before t is touched. A missing build is let through as an empty one.
    if (!base.length)
        return 0;
    out_add(&t->base_uri, base.bytes, base.length);
    out_add(&t->build, build.bytes, build.length);
    // strstr takes no length, so text must end in a NUL. The test against nl keeps a match in the
    // rules below from being taken for the count.
    const char *left = strstr(text, "\"huecapLeftOut\":");
    if (left && left < nl)
        t->left_out = strtoul(left + strlen("\"huecapLeftOut\":"), 0, 10);
    // Then a rule a line: "{"id":"..."}" with "," before all but the first.
    const char *end = text + length;
    for (const char *line = nl + 1; line < end;) {
        const char *next = (const char *)memchr(line, '\n', (size_t)(end - line));
        if (!next)
            break;
        // The line that closes the document has no id and is passed over. Rules past
        // sarif_rules_max are not kept.
        ci_text id = string_after(line, (size_t)(next - line), "{\"id\":\"");
        if (id.length && t->rule_count < sarif_rules_max)
            out_add(&t->rules[t->rule_count++], id.bytes, id.length);
        line = next + 1;
    }
    return 1;
}

void sarif_add_rule(sarif_tail *t, const char *code, size_t length)
{
    out_buffer id = {};
    // Compared in escaped form, because rules read from an old tail are kept that way; a raw code
    // holding a quote would never match its earlier self.
    json_string(&id, code, length);
    // Without its quotes, as read back.
    const char *bytes = id.bytes + 1;
    // "-Wunused" is 10 bytes with its quotes and 8 without. bytes points into id, which is
    // therefore freed last.
    size_t n = id.length - 2;
    for (size_t i = 0; i < t->rule_count; i++)
        if (t->rules[i].length == n && memcmp(t->rules[i].bytes, bytes, n) == 0) {
            out_free(&id);
            return;
        }
    // Counts calls, not distinct codes: a code that found no room adds one each time it comes.
    if (t->rule_count == sarif_rules_max)
        t->rules_left_out++;
    else
        out_add(&t->rules[t->rule_count++], bytes, n);
    out_free(&id);
}

void sarif_write_tail(const sarif_tail *t, const char *version, out_buffer *b)
{
    // The base, the build and the count must all come before the first newline after the marker,
    // as sarif_read_tail looks for them there only.
    out_text(b, sarif_tail_marker);
    out_text(b, "{\"%SRCROOT%\":{\"uri\":\"");
    out_add(b, t->base_uri.bytes, t->base_uri.length);
    out_text(b, "\"}},\"properties\":{\"huecapBuild\":\"");
    out_add(b, t->build.bytes, t->build.length);
    out_text(b, "\",\"huecapLeftOut\":");
    out_number(b, t->left_out);
    out_text(b, "},\"invocations\":[{\"executionSuccessful\":true");
    // The count above is what the next run reads back; this notice says the same to people, and
    // appears only when something was left out.
    if (t->left_out) {
        out_text(b, ",\"toolExecutionNotifications\":[{\"level\":\"warning\",\"message\":{\"text\":"
                    "\"huecap: ");
        out_number(b, t->left_out);
        out_text(b, t->left_out == 1 ? " more message" : " more messages");
        out_text(b, " not in the report\"}}]");
    }
    out_text(b, "}],\"tool\":{\"driver\":{\"name\":\"huecap\",\"version\":");
    // The version comes in raw and is escaped here, unlike the base, build and rules, which go out
    // byte for byte.
    json_string(b, version, strlen(version));
    out_text(b, ",\"rules\":[\n");
    for (size_t i = 0; i < t->rule_count; i++) {
        out_text(b, i ? ",{\"id\":\"" : "{\"id\":\"");
        out_add(b, t->rules[i].bytes, t->rules[i].length);
        out_text(b, "\"}\n");
    }
    // Closes, in order, the rules, the driver, the tool, the run, the list of runs and the
    // document.
    out_text(b, "]}}}]}\n");
}

void sarif_tail_free(sarif_tail *t)
{
    out_free(&t->base_uri);
    out_free(&t->build);
    for (size_t i = 0; i < t->rule_count; i++)
        out_free(&t->rules[i]);
    // Resets rule_count along with the buffers, so no freed rule can be reached through it.
    memset(t, 0, sizeof *t);
}
