/*
 * Checks that reading a file through text_open gives the same text by lines and by blocks,
 * whatever its line ends. Two helpers each write the content to a fresh file, open it and drain it
 * with text_getline or text_getblock, then hand back what came out. The tests compare that with
 * the expected text, using sizes built from text_block_size to reach the buffer's edges.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support.h"
#include "textread.h"

namespace {

std::vector<std::string> lines_of(const std::string &content)
{
    temp_dir dir;
    write_file(dir / "f", content);
    int fd = open((dir / "f").c_str(), O_RDONLY);
    text_file f;
    EXPECT_EQ(text_open(&f, fd), 0);
    std::vector<std::string> lines;
    char *line;
    size_t length;
    while (text_getline(&f, &line, &length)) {
        EXPECT_EQ(line[length], '\0');
        // The explicit length keeps NUL bytes inside a line, which would otherwise end the string
        // early.
        lines.emplace_back(line, length);
    }
    text_close(&f);
    close(fd);
    return lines;
}

std::string blocks_of(const std::string &content)
{
    temp_dir dir;
    write_file(dir / "f", content);
    int fd = open((dir / "f").c_str(), O_RDONLY);
    text_file f;
    EXPECT_EQ(text_open(&f, fd), 0);
    std::string all;
    char *block;
    size_t n;
    while ((n = text_getblock(&f, &block)) > 0)
        all.append(block, n);
    text_close(&f);
    close(fd);
    return all;
}

using lines = std::vector<std::string>;

TEST(TextRead, LinesWithDosAndUnixEnds)
{
    // Only the "\r" directly before "\n" belongs to the line end, so "two\r\r\n" yields "two\r".
    // The counts 11 and 10 carry the literal past its embedded NUL.
    struct {
        std::string content;
        lines expected;
    } cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"last without end", {"last without end"}},
        {"cr\ronly\n", {"cr\ronly"}},
        {"ends in cr\r", {"ends in cr\r"}},
        {"two\r\r\n", {"two\r"}},
        {std::string("nul\0inside\n", 11), {std::string("nul\0inside", 10)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(lines_of(c.content), c.expected);
    }
}

TEST(TextRead, CrLfSplitAcrossReadsIsOneLineEnd)
{
    // Put the "\r" in the last byte of the first read and its "\n" in the
    // first byte of the next, in both reading modes.
    std::string first(text_block_size - 2, 'x');
    std::string content = first + "\r\nnext\r\n";
    EXPECT_EQ(lines_of(content), (lines{first, "next"}));
    EXPECT_EQ(blocks_of(content), first + "\nnext\n");
    // And a lone "\r" there stays, also as the file's very last byte.
    std::string lone = first + "\rz\n";
    EXPECT_EQ(blocks_of(lone), lone);
    EXPECT_EQ(blocks_of("\r"), "\r");
    EXPECT_EQ(blocks_of(first + "\r"), first + "\r");
}

TEST(TextRead, LinesLongerThanTheBufferComeWhole)
{
    std::string big(3 * text_block_size + 17, 'q');
    std::string huge(2000000, 'h');
    EXPECT_EQ(lines_of("a\n" + big + "\r\nb\n" + huge), (lines{"a", big, "b", huge}));
}

TEST(TextRead, BlocksKeepEveryByteButTheCrOfCrLf)
{
    std::string bytes;
    // In this run 13 is followed by 14, not 10, so its "\r" must stay. Of the 515 bytes of
    // content, 514 are expected back.
    for (int i = 0; i < 256; i++)
        bytes += (char)i;
    std::string content = bytes + "\r\n" + bytes + "\r";
    std::string expected = bytes + "\n" + bytes + "\r";
    EXPECT_EQ(blocks_of(content), expected);
}

}  // namespace
