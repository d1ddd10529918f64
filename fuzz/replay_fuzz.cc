// Text-mode reading and line classification on arbitrary captures: lines
// and blocks must give back every byte but the "\r" of "\r\n", and the
// classification must agree with the POSIX patterns on every line but
// those that hold the marks of the newer kinds.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "colour.h"
#include "memfile.h"
#include "posix_kinds.h"
#include "textread.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    int fd = memory_file(data, size);
    if (fd < 0)
        return 0;

    std::string expected;
    for (size_t i = 0; i < size; i++)
        if (!(data[i] == '\r' && i + 1 < size && data[i + 1] == '\n'))
            expected += (char)data[i];

    text_file f;
    if (text_open(&f, fd) != 0)
        return 0;
    std::string from_lines;
    char *line;
    size_t length;
    while (text_getline(&f, &line, &length)) {
        if (line[length] != '\0')
            abort();
        if (!agrees_with_posix(line, classify_line(line)))
            abort();
        from_lines.append(line, length);
        from_lines += '\n';
    }
    text_close(&f);
    // Lines put back together: every byte, a newline after the last one.
    if (!expected.empty() && expected.back() != '\n')
        expected += '\n';
    if (from_lines != expected)
        abort();

    if (text_open(&f, fd) != 0)
        return 0;
    std::string from_blocks;
    char *block;
    size_t n;
    while ((n = text_getblock(&f, &block)) > 0)
        from_blocks.append(block, n);
    text_close(&f);
    if (from_blocks + (from_blocks.empty() || from_blocks.back() == '\n' ? "" : "\n") != expected)
        abort();
    return 0;
}
