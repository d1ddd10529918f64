// Reading the capture: every byte but the "\r" of "\r\n", however the
// writer's pieces fall, and the file kept small behind the reader.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "capture.h"
#include "support.h"

namespace {

using lines = std::vector<std::string>;

// A capture that a test writes in pieces while reading it.
struct growing_capture {
    temp_dir dir;
    int fd = open((dir / "capture").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    capture_reader r;
    growing_capture() { capture_open(&r, fd); }
    ~growing_capture()
    {
        capture_close(&r);
        close(fd);
    }
    void append(const std::string &bytes)
    {
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    }
    // Reads what is there; the whole lines it gives, one by one.
    lines read_lines()
    {
        lines got;
        while (capture_fill(&r) > 0) {
            char *line;
            size_t length;
            while (capture_line(&r, &line, &length)) {
                EXPECT_EQ(line[length], '\0');
                got.emplace_back(line, length);
            }
        }
        return got;
    }
    std::string rest(int at_end)
    {
        char *bytes;
        size_t n = capture_partial(&r, &bytes, at_end);
        EXPECT_EQ(bytes[n], '\0');
        return std::string(bytes, n);
    }
    // The whole content as lines: the last one, unended, too.
    lines all_lines(const std::string &content)
    {
        append(content);
        lines got = read_lines();
        std::string last = rest(1);
        if (!last.empty())
            got.push_back(last);
        return got;
    }
};

struct Capture : testing::Test, growing_capture {};

TEST_F(Capture, LinesWithDosAndUnixEnds)
{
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
        growing_capture fresh;
        EXPECT_EQ(fresh.all_lines(c.content), c.expected);
    }
}

TEST_F(Capture, PiecesAsTheWriterLeavesThem)
{
    // A line in three writes, a "\r\n" split across two, a lone "\r" that
    // only the next write shows to be no line end.
    append("foo.c:1: warn");
    EXPECT_EQ(read_lines(), lines{});
    append("ing: x\r");
    EXPECT_EQ(read_lines(), lines{});
    EXPECT_EQ(rest(0), "foo.c:1: warning: x");  // the "\r" waits
    append("\nnext\r");
    EXPECT_EQ(read_lines(), lines{""});         // the shown part's line end
    append("z\n");
    EXPECT_EQ(read_lines(), lines{"next\rz"});
    append("tail\r");
    EXPECT_EQ(read_lines(), lines{});
    EXPECT_EQ(rest(1), "tail\r");
}

TEST_F(Capture, WholeLinesAsOneBlock)
{
    append("a\tb\r\nc\npart");
    ASSERT_GT(capture_fill(&r), 0);
    char *block;
    size_t n = capture_lines(&r, &block);
    EXPECT_EQ(std::string(block, n), "a\tb\nc\n");
    EXPECT_EQ(capture_lines(&r, &block), 0u);
    EXPECT_EQ(rest(1), "part");
}

TEST_F(Capture, CrLfSplitAcrossReadsIsOneLineEnd)
{
    // The "\r" in the last byte of one read and its "\n" in the next.
    std::string first(capture_block_size - 3, 'x');
    EXPECT_EQ(all_lines(first + "\r\nnext\r\n"), (lines{first, "next"}));
}

TEST_F(Capture, LinesLongerThanTheBufferComeWhole)
{
    std::string big(3 * capture_block_size + 17, 'q');
    std::string huge(2000000, 'h');
    EXPECT_EQ(all_lines("a\n" + big + "\r\nb\n" + huge), (lines{"a", big, "b", huge}));
    EXPECT_LT(r.cap, 2 * huge.size() + capture_block_size);
}

TEST_F(Capture, WhatIsReadIsGivenBack)
{
    // 64 MiB through a capture that holds far less of it on disk.
    std::string chunk(1024 * 1024 - 1, 'y');
    chunk += '\n';
    long long most = 0;
    for (int i = 0; i < 64; i++) {
        append(chunk);
        EXPECT_EQ(read_lines().size(), 1u);
        capture_keep_small(&r);
        struct stat st;
        fstat(fd, &st);
        most = std::max(most, (long long)st.st_blocks * 512);
    }
    EXPECT_EQ(capture_size(fd), 64LL * 1024 * 1024);
    if (!r.can_release)
        GTEST_SKIP() << "this file system punches no holes";
    EXPECT_LT(most, 32LL * 1024 * 1024);
    EXPECT_FALSE(r.full);
}

}  // namespace
