// Cutting output into lines, and line classification, on arbitrary output
// that arrives in arbitrary pieces: lines and shown parts of lines must give
// back every byte but the "\r" of "\r\n", and the classification must
// agree with the POSIX patterns on every line but those that hold the marks
// of the other rules or that the patterns misread (times of day,
// locations alone, Python's warnings, make's "***" lines).
#include <stdlib.h>
#include <string.h>

#include <string>

#include "classify.h"
#include "lines.h"
#include "posix_kinds.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte decides where the writer's pieces end and when the
    // reader shows a line that is still open.
    unsigned seed = data[0];
    data++;
    size--;

    std::string expected;
    for (size_t i = 0; i < size; i++)
        if (!(data[i] == '\r' && i + 1 < size && data[i + 1] == '\n'))
            expected += (char)data[i];
    if (!expected.empty() && expected.back() != '\n')
        expected += '\n';

    line_buffer r;
    if (lines_open(&r) != 0)
        return 0;
    std::string replayed;
    size_t written = 0;
    for (unsigned piece = 0; written < size; piece++) {
        size_t n = 1 + (seed * 31 + piece * 17) % 97;
        if (n > size - written)
            n = size - written;
        size_t room;
        char *space = lines_space(&r, &room);
        if (!space)
            abort();
        if (n > room)
            n = room;
        memcpy(space, data + written, n);
        lines_added(&r, n);
        written += n;
        char *line;
        size_t length;
        while (lines_next(&r, &line, &length)) {
            if (line[length] != '\0')
                abort();
            if (!agrees_with_posix(line, classify_line(line)))
                abort();
            replayed.append(line, length);
            replayed += '\n';
        }
        if ((seed + piece) % 5 == 0) {
            char *bytes;
            size_t k = lines_partial(&r, &bytes, 0);
            replayed.append(bytes, k);
        }
    }
    char *bytes;
    size_t k = lines_partial(&r, &bytes, 1);
    replayed.append(bytes, k);
    if (!replayed.empty() && replayed.back() != '\n')
        replayed += '\n';
    lines_close(&r);
    if (replayed != expected)
        abort();
    return 0;
}
