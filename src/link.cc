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

// Whether the {path} at p in pattern follows a slash of the template's that
// stands for the path's own: "vscode://file/{path}" and "vscode://file{path}"
// are one link, as are "file:///{path}" and "file://{path}", where the
// slashes are the scheme's and the path's own is wanted.
bool skips_path_slash(const char *pattern, const char *p)
{
    return p > pattern && p[-1] == '/' && !(p - pattern >= 3 && p[-2] == '/' && p[-3] == ':');
}

// The schemes a link may take. {path} is a path on this machine, which no
// address elsewhere needs: a link to one, brought by a cloned repository's
// profile, would only send the path and the host's name away on a click.
// So the list names what opens a file here, and a scheme unknown to it
// is refused, however new; and each takes only the authority its own
// links name, as an editor's handler may read any other as a machine to
// reach (VS Code's "vscode-remote", JetBrains' and kitty's hosts).
enum authority_rule {
    THIS_HOST,     // none, empty or {host}
    FILE_ONLY,     // "file", which must be there
    OPEN_ONLY,     // none, empty or "open"
};
struct local_scheme {
    const char *name;
    authority_rule rule;
    const char *refusal;
};
const char this_host_refusal[] =
    "names a host other than this machine: a file link takes file:///{path} or "
    "file://{host}{path}";
const char open_refusal[] =
    "names a host other than open, the one this editor's links take, as in "
    "idea://open?file={path}&line={line}, and a link could open a file elsewhere";
const local_scheme local_schemes[] = {
    {"file", THIS_HOST, this_host_refusal},
    {"vscode", FILE_ONLY, 0},
    {"vscode-insiders", FILE_ONLY, 0},
    {"cursor", FILE_ONLY, 0},
    {"idea", OPEN_ONLY, open_refusal},
    {"subl", OPEN_ONLY, open_refusal},
    {"txmt", OPEN_ONLY, open_refusal},
    {"mvim", OPEN_ONLY, open_refusal},
    {"kitty", THIS_HOST,
     "names a host other than this machine: kitty's links take kitty://{host}{path} or "
     "no host"},
    {"emacs", OPEN_ONLY, open_refusal},
};
const char file_only_refusal[] =
    "opens a file elsewhere than on this machine: this editor's links take //file/{path}";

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

int hex_digit(char c)
{
    c = lower(c);
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// In the template as it is checked, the fields are bytes no URI holds, so
// that no text can pass for one.
const char path_mark = '\001', host_mark = '\002', number_mark = '\003';

// The template as the most lenient reader of its link takes it, into
// out[0..link_template_max + 1]: the fields as marks ({path} with the
// slash it brings), every %XX decoded, in either case, until none is
// left (a handler may decode a URI inside another once more), and every
// backslash a slash, as URL parsers and Windows read one. Null, or why
// it cannot be checked.
const char *as_read(const char *value, char *out)
{
    size_t n = 0;
    for (const char *p = value; *p;) {
        int f = *p == '{' ? field_at(p) : -1;
        if (f < 0) {
            out[n++] = *p++;
            continue;
        }
        if (f == 0 && !skips_path_slash(value, p))
            out[n++] = '/';
        out[n++] = f == 0 ? path_mark : f == 3 ? host_mark : number_mark;
        p += strlen(fields[f]);
    }
    out[n] = '\0';
    for (bool decoded = true; decoded;) {
        decoded = false;
        size_t m = 0;
        for (size_t i = 0; i < n; i++) {
            int high = out[i] == '%' ? hex_digit(out[i + 1]) : -1;
            int low = high >= 0 ? hex_digit(out[i + 2]) : -1;
            if (low < 0) {
                out[m++] = out[i];
                continue;
            }
            char c = (char)(high * 16 + low);
            if (c < ' ' || c >= 0x7f)
                return "holds a percent-encoded control byte or byte that is not ASCII, "
                       "which no link to a file here needs";
            out[m++] = c;
            i += 2;
            decoded = true;
        }
        n = m;
        out[n] = '\0';
    }
    for (size_t i = 0; i < n; i++)
        if (out[i] == '\\')
            out[i] = '/';
    return 0;
}

// Whether the URI whose text after "scheme:" is at s names the authority
// rule allows; *end is set to what follows the authority.
bool authority_allowed(const char *s, authority_rule rule, const char **end)
{
    *end = s;
    if (s[0] != '/' || s[1] != '/')
        return rule != FILE_ONLY;
    const char *authority = s + 2;
    size_t n = strcspn(authority, "/?#");
    *end = authority + n;
    // A second "//" names a host again: "file:////srv/x" is a share on
    // another machine on Windows, "vscode://file//srv/x" one too.
    if ((*end)[0] == '/' && (*end)[1] == '/')
        return false;
    if (rule == FILE_ONLY)
        return n == 4 && same_letters(authority, "file", 4);
    if (n == 0)
        return true;
    if (rule == THIS_HOST)
        return n == 1 && authority[0] == host_mark;
    return n == 4 && same_letters(authority, "open", 4);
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
    char read[link_template_max + 2];
    if (const char *why = as_read(value, read))
        return why;
    const char *rest;
    if (!authority_allowed(read + scheme + 1, found->rule, &rest))
        return found->refusal ? found->refusal : file_only_refusal;
    // A URI inside the template, as editors take one ("url=file://{path}"),
    // is held to the same: a file on this machine, or none. Any letters
    // before a colon may be read as a scheme ("https:evil.example" is a
    // host to a URL parser), so each such name must be file's.
    for (const char *p = rest; *p; p++) {
        if (*p != ':')
            continue;
        const char *name = p;
        while (name > rest && is_scheme_char(name[-1]))
            name--;
        if (name == p)
            continue;
        const char *after;
        if (p - name != 4 || !same_letters(name, "file", 4) ||
            !authority_allowed(p + 1, THIS_HOST, &after))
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
            bool after_slash = skips_path_slash(format->pattern, p);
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
