// The profile reader on arbitrary files: the value must always fit and be
// terminated, the result must be its length, and it must be the first
// value that the listing of the section gives for that key.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "ini.h"
#include "memfile.h"

namespace {

struct listing {
    const char *key;
    std::string first;  // the first value of key
    bool found = false;
    int count = 0;
};

bool trimmed(const char *s)
{
    size_t n = strlen(s);
    return n == 0 || (!isspace((unsigned char)s[0]) && !isspace((unsigned char)s[n - 1]));
}

int each_key(const char *key, const char *value, void *context)
{
    listing *l = (listing *)context;
    l->count++;
    if (strchr(key, '=') || !trimmed(key) || !trimmed(value))
        abort();
    if (!l->found && strcmp(key, l->key) == 0) {
        l->first = value;
        l->found = true;
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the destination size and the key.
    size_t destsize = 1 + data[0] % 24;
    static const char *const keys[] = {"info", "warning", "error", "make", ""};
    const char *key = keys[(data[0] >> 5) % 5];
    char path[64];
    if (memory_file(data + 1, size - 1, path, sizeof path) != 0)
        return 0;

    char dest[32];
    memset(dest, 'Z', sizeof dest);
    int result = GetPrivateProfileString("colours", key, "cyan", dest, destsize, path);
    if (memchr(dest, '\0', destsize) == nullptr)
        abort();  // not terminated inside dest
    for (size_t i = destsize; i < sizeof dest; i++)
        if (dest[i] != 'Z')
            abort();  // written past dest
    if (result != (int)strlen(dest))
        abort();

    listing l;
    l.key = key;
    int count = profile_section_keys("colours", path, each_key, &l);
    if (count < 0 ? result != 0 || l.count != 0 : count != l.count)
        abort();
    std::string expected = l.found ? l.first : "cyan";
    if (expected.substr(0, destsize - 1) != dest)
        abort();  // the listing and the one key disagree
    return 0;
}
