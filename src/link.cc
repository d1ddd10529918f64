#include "link.h"

#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "distinct.h"
#include "folder.h"
#include "report.h"
#include "stricmp.h"

const char link_end[] = "\033]8;;\033\\";

namespace {

const char *const fields[] = {"{path}", "{line}", "{column}", "{host}"};

// The field that starts at s, or -1.
int field_at(const char *s)
{
    for (int i = 0; i < 4; i++)
        if (strncmp(s, fields[i], strlen(fields[i])) == 0)
            return i;
    return -1;
}

bool is_alpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_scheme_char(char c)
{
    return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool is_unreserved(char c)
{
    return is_alpha(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
}

// The schemes a link may take. {path} is a path on this machine, which no
// address elsewhere needs: a link to one, brought by a cloned repository's
// profile, would only send the path and the host's name away on a click.
// So the list names what opens a file here, and a scheme unknown to it
// is refused, however new. For the editors whose URIs name an authority
// that can be a remote machine (VS Code's "vscode-remote"), only the one
// that opens a local file is taken.
struct local_scheme {
    const char *name;
    const char *authority;   // what must follow "name:" ("" for anything)
};
const local_scheme local_schemes[] = {
    {"file", ""},   {"vscode", "//file"}, {"vscode-insiders", "//file"}, {"cursor", "//file"},
    {"idea", ""},   {"subl", ""},         {"txmt", ""},                  {"mvim", ""},
    {"kitty", ""},  {"emacs", ""},
};

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}

// Whether s[0..n) and t[0..n) are the same letters, big or small.
bool same_letters(const char *s, const char *t, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (!s[i] || lower(s[i]) != lower(t[i]))
            return false;
    return true;
}

bool starts_with_nocase(const char *s, const char *prefix)
{
    return same_letters(s, prefix, strlen(prefix));
}

// Whether a file URI's host, just after its "//" at s, is this machine:
// none, or {host} alone; {path} is absolute, so "file://{path}" has none.
// A second slash would name a share on another machine ("file:////srv/x"
// is one on Windows). slash is "/", or "%2F" inside a percent-encoded URI.
bool local_file_host(const char *s, const char *slash)
{
    if (strncmp(s, "{host}", 6) == 0)
        s += 6;
    if (strncmp(s, "{path}", 6) == 0)
        return true;
    size_t n = strlen(slash);
    return starts_with_nocase(s, slash) && !starts_with_nocase(s + n, slash);
}

// Why the template value, whose scheme is value[0..scheme), could open
// something off this machine, or null.
const char *not_local(const char *value, size_t scheme)
{
    const local_scheme *found = 0;
    for (const local_scheme &known : local_schemes)
        if (strlen(known.name) == scheme && same_letters(value, known.name, scheme))
            found = &known;
    if (!found)
        return "names a scheme that opens neither a local file nor an editor (it takes file:, "
               "vscode:, vscode-insiders:, cursor:, idea:, subl:, txmt:, mvim:, kitty: or "
               "emacs:), and a link could send the file's path off this machine";
    const char *rest = value + scheme + 1;
    size_t authority = strlen(found->authority);
    if (authority && (!starts_with_nocase(rest, found->authority) ||
                      !local_file_host(rest + authority, "/") ||
                      strncmp(rest + authority, "{host}", 6) == 0))
        return "opens a file elsewhere than on this machine: this editor's links take "
               "//file/{path}";
    if (found == local_schemes && rest[0] == '/' && rest[1] == '/' && !local_file_host(rest + 2, "/"))
        return "names a host other than this machine: a file link takes file:///{path} or "
               "file://{host}{path}";
    // A URI inside the template, as editors take one ("url=file://{path}"),
    // is held to the same: a file on this machine, or none, in plain
    // letters or percent-encoded.
    for (const char *p = rest; *p; p++) {
        size_t mark = strncmp(p, "://", 3) == 0 ? 3 : starts_with_nocase(p, "%3A%2F%2F") ? 9 : 0;
        if (!mark)
            continue;
        const char *name = p;
        while (name > rest && is_scheme_char(name[-1]))
            name--;
        bool file = p - name == 4 && same_letters(name, "file", 4);
        if (!file || !local_file_host(p + mark, mark == 3 ? "/" : "%2F"))
            return "holds a URI of its own that is not a file on this machine";
    }
    return 0;
}

// A URI being written, which refuses to grow past link_uri_max.
struct uri_t {
    char *out;
    size_t length;
    bool too_long;
};

void add(uri_t *u, const char *text, size_t n)
{
    if (u->too_long || u->length + n > link_uri_max) {
        u->too_long = true;
        return;
    }
    memcpy(u->out + u->length, text, n);
    u->length += n;
}

// Every byte but the unreserved ones (and "/" in a path) as %XX: what is
// left cannot end the sequence or start another.
void add_encoded(uri_t *u, const char *text, size_t n, bool path)
{
    static const char hex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < n;) {
        // Most of a path needs no code: it goes in a run at a time.
        size_t run = i;
        while (run < n && (is_unreserved(text[run]) || (path && text[run] == '/')))
            run++;
        add(u, text + i, run - i);
        if (run == n)
            break;
        unsigned char c = (unsigned char)text[run];
        char code[3] = {'%', hex[c >> 4], hex[c & 15]};
        add(u, code, 3);
        i = run + 1;
    }
}

// A path as a URI's: Windows' "C:/x" is "/C:/x", its drive's colon as it
// is; after_slash: the template has written the path's first slash.
void add_path(uri_t *u, const char *path, bool after_slash)
{
    bool drive = path[0] && path[1] == ':' && path[2] == '/';
    if (drive) {
        if (!after_slash)
            add(u, "/", 1);
        add(u, path, 2);
        path += 2;
    } else {
        path += after_slash;
    }
    add_encoded(u, path, strlen(path), true);
}

// The path of the file name[0..length) from folder, percent-encoded, as
// kept in paths (or a slot of its own when paths is null): null when it is
// too long to be a path.
const link_path *encoded_path(link_paths *paths, const char *folder, const char *name,
                              size_t length, link_path *own)
{
    size_t folder_length = strlen(folder);
    link_path *slot = own;
    if (paths) {
        // A folder is kept in one place while it is current; one freed and
        // another in its place is told apart by its name.
        uintptr_t at = (uintptr_t)folder;
        uint64_t key = fingerprint_add(fingerprint_add(fingerprint_start(), (const char *)&at, sizeof at),
                                       name, length);
        link_path *set = paths->kept[((key * 0x9e3779b97f4a7c15ull) >> 32) % link_path_sets];
        slot = set;
        for (size_t way = 0; way < link_path_ways; way++) {
            link_path *kept = &set[way];
            if (kept->text && kept->name_length == length && kept->folder_length == folder_length &&
                memcmp(kept->text + folder_length + 1, name, length) == 0 &&
                memcmp(kept->text, folder, folder_length) == 0) {
                kept->used = ++paths->uses;
                return kept->resolved ? kept : 0;
            }
            if (kept->used < slot->used)
                slot = kept;
        }
        slot->used = ++paths->uses;
    }
    char path[PATH_MAX];
    char encoded[3 * PATH_MAX];
    uri_t u = {encoded, 0, false};
    bool resolved = resolve_path(folder, name, length, path);
    // Kept with its first slash, which a template that wrote one skips.
    if (resolved)
        add_path(&u, path, false);
    size_t size = folder_length + 1 + length + 1 + u.length;
    if (size > link_path_kept_max)
        slot = own;
    if (slot != own)
        free(slot->text);
    slot->text = (char *)malloc(size);
    if (!slot->text)
        die("Out of memory!");
    memcpy(slot->text, folder, folder_length + 1);
    memcpy(slot->text + folder_length + 1, name, length);
    slot->text[folder_length + 1 + length] = '\0';
    memcpy(slot->text + folder_length + 1 + length + 1, encoded, u.length);
    slot->folder_length = folder_length;
    slot->name_length = length;
    slot->encoded_length = u.length;
    slot->resolved = resolved;
    return resolved ? slot : 0;
}

const char *encoded_text(const link_path *p)
{
    return p->text + p->folder_length + 1 + p->name_length + 1;
}

void add_number(uri_t *u, unsigned long n)
{
    char digits[24];
    add(u, digits, (size_t)snprintf(digits, sizeof digits, "%lu", n));
}

}  // namespace

int parse_link_format(const char *value, link_format *format, const char **reason)
{
    if (stricmp(value, "none") == 0 || stricmp(value, "file") == 0) {
        format->style = stricmp(value, "none") == 0 ? LINKS_NONE : LINKS_FILE;
        format->pattern[0] = '\0';
        return 0;
    }
    size_t n = strlen(value);
    if (n == 0) {
        *reason = "is empty: it takes none, file or a template such as vscode://file/{path}:{line}";
        return -1;
    }
    if (n > link_template_max) {
        *reason = "is longer than a link format can be (256 bytes)";
        return -1;
    }
    for (size_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)value[i];
        if (c <= ' ' || c >= 0x7f) {
            *reason = "holds a blank, a control byte or a byte that is not ASCII, "
                      "which no URI holds";
            return -1;
        }
    }
    size_t scheme = 0;
    if (is_alpha(value[0]))
        for (scheme = 1; is_scheme_char(value[scheme]);)
            scheme++;
    if (scheme == 0 || value[scheme] != ':') {
        *reason = "does not start with a scheme, such as file: or vscode:";
        return -1;
    }
    if (const char *why = not_local(value, scheme)) {
        *reason = why;
        return -1;
    }
    for (size_t i = 0; i < n; i++) {
        if (value[i] == '{') {
            int f = field_at(value + i);
            if (f < 0) {
                *reason = "holds a { that starts none of {path}, {line}, {column} and {host}";
                return -1;
            }
            i += strlen(fields[f]) - 1;
        } else if (value[i] == '}') {
            *reason = "holds a } that ends no {path}, {line}, {column} or {host}";
            return -1;
        }
    }
    format->style = LINKS_TEMPLATE;
    memcpy(format->pattern, value, n + 1);
    return 0;
}

namespace {

size_t link_with(const link_format *format, const link_path *found, const message_place *place,
                 const char *host, char out[link_start_max])
{
    // The path starts with its slash, which needs no code.
    const char *path = encoded_text(found);
    size_t path_length = found->encoded_length;
    if (!host)
        host = "";
    memcpy(out, "\033]8;;", 5);
    uri_t u = {out + 5, 0, false};
    if (format->style == LINKS_FILE) {
        add(&u, "file://", 7);
        add_encoded(&u, host, strlen(host), false);
        add(&u, path, path_length);
    } else {
        const char *p = format->pattern;
        while (*p) {
            int f = *p == '{' ? field_at(p) : -1;
            if (f < 0) {
                add(&u, p++, 1);
                continue;
            }
            // "vscode://file/{path}" and "vscode://file{path}" are one link,
            // as are "file:///{path}" and "file://{path}", where the slashes
            // are the scheme's and the path's own is wanted.
            bool after_slash = p > format->pattern && p[-1] == '/' &&
                               !(p - format->pattern >= 3 && p[-2] == '/' && p[-3] == ':');
            if (f == 0)
                add(&u, path + after_slash, path_length - after_slash);
            else if (f == 1)
                add_number(&u, place->line);
            else if (f == 2)
                add_number(&u, place->column ? place->column : 1);
            else
                add_encoded(&u, host, strlen(host), false);
            p += strlen(fields[f]);
        }
    }
    if (u.too_long)
        return 0;
    memcpy(out + 5 + u.length, "\033\\", 2);
    return 5 + u.length + 2;
}

}  // namespace

void link_paths_free(link_paths *paths)
{
    for (auto &set : paths->kept)
        for (link_path &kept : set)
            free(kept.text);
    memset(paths, 0, sizeof *paths);
}

size_t link_start(const link_format *format, const char *line, const message_place *place,
                  const char *folder, const char *host, link_paths *paths,
                  char out[link_start_max])
{
    if (format->style == LINKS_NONE)
        return 0;
    link_path own = {};
    const link_path *found = encoded_path(paths, folder, line + place->file, place->file_length, &own);
    size_t n = found ? link_with(format, found, place, host, out) : 0;
    free(own.text);
    return n;
}
