// The profile reader on arbitrary files: the value must always fit and be
// terminated, and the result must be its length.
#include <stdlib.h>
#include <string.h>

#include "ini.h"
#include "memfile.h"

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
    return 0;
}
