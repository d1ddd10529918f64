// Where a message points and what it says, read from the lines compilers
// really write.
#include <gtest/gtest.h>

#include <string>

#include "classify.h"
#include "location.h"
#include "plain.h"

namespace {

// Each test runs a table or sequence of literal lines through the parsing functions and compares
// what comes back with text written out by hand. A place is returned as offsets and lengths into
// the line, so the tests cut the piece out with substr and compare strings, which checks start and
// length together. In the first test the place from find_location goes on to message_words, so the
// two calls must stay in that order and on the same string. The later tests strip terminal escapes
// first, and there the offsets count in the stripped text.
struct located {
    const char *line;
    const char *file;    // null: the line has no location
    // Column is 0 where the line gives none, as in "foo.c:12: parse error before x". In rows
    // without a location both numbers are fillers that nothing compares.
    unsigned long line_number, column;
    // The whole location as written, from the file's first character to the end of its position,
    // without the colon that follows. It keeps what the numbers drop: "foo.cpp(12,5,14,2)" is the
    // span while line and column are just 12 and 5.
    const char *span;
    // What is left up to the line's end once location, kind word and code are passed over. It is
    // compared in rows without a location too, so it must never be null.
    const char *words;
};

const located message_lines[] = {
    // gcc and clang
    {"faulty.c:6:23: error: expected ';' before 'return'", "faulty.c", 6, 23, "faulty.c:6:23",
     "expected ';' before 'return'"},
    {"../inner.h:3:9: warning: unused variable 'u' [-Wunused-variable]", "../inner.h", 3, 9,
     "../inner.h:3:9", "unused variable 'u' [-Wunused-variable]"},
    {"notes.c:4:24: note: expected 'char *' but argument is of type 'int *'", "notes.c", 4, 24,
     "notes.c:4:24", "expected 'char *' but argument is of type 'int *'"},
    {"notes.c:1:10: fatal error: nofile.h: No such file or directory", "notes.c", 1, 10,
     "notes.c:1:10", "nofile.h: No such file or directory"},
    {"foo.c:12: parse error before x", "foo.c", 12, 0, "foo.c:12", "parse error before x"},
    {"c:/src/foo.c:7: warning: text", "c:/src/foo.c", 7, 0, "c:/src/foo.c:7", "text"},
    {"My Files/foo.c:7:1: error: x", "My Files/foo.c", 7, 1, "My Files/foo.c:7:1", "x"},
    {"foo.cc:12:7:   required from here", "foo.cc", 12, 7, "foo.cc:12:7", "required from here"},
    {"implicit.f90:3:4:", "implicit.f90", 3, 4, "implicit.f90:3:4", ""},
    {"x:1:note:", "x", 1, 0, "x:1", ""},
    // The first location counts; a later one is in the message.
    {"a.c:3: warning: see b.c:4: x", "a.c", 3, 0, "a.c:3", "see b.c:4: x"},
    {"a.c:3: warning: f(1): x", "a.c", 3, 0, "a.c:3", "f(1): x"},
    // MSVC, clang-cl, tsc
    {"notes.c(12,10): warning: incompatible pointer types", "notes.c", 12, 10, "notes.c(12,10)",
     "incompatible pointer types"},
    {"C:\\src\\foo.cpp(12): error C2065: 'x': undeclared identifier", "C:\\src\\foo.cpp", 12, 0,
     "C:\\src\\foo.cpp(12)", "'x': undeclared identifier"},
    {"foo.cpp(3) : fatal error C1083: Cannot open include file: 'x.h'", "foo.cpp", 3, 0,
     "foo.cpp(3)", "Cannot open include file: 'x.h'"},
    {"src/app.ts(3,7): error TS2322: Type 'string' is not assignable", "src/app.ts", 3, 7,
     "src/app.ts(3,7)", "Type 'string' is not assignable"},
    {"C:\\Program Files (x86)\\k.h(40,1): warning: x", "C:\\Program Files (x86)\\k.h", 40, 1,
     "C:\\Program Files (x86)\\k.h(40,1)", "x"},
    {"foo.c(12): x:3: y", "foo.c", 12, 0, "foo.c(12)", "x:3: y"},
    // Every position MSVC's form takes: the first line and column count.
    {"foo.cpp(12-14): warning C4701: x", "foo.cpp", 12, 0, "foo.cpp(12-14)", "x"},
    {"foo.cpp(12,5-9): error C2143: x", "foo.cpp", 12, 5, "foo.cpp(12,5-9)", "x"},
    {"foo.cpp(12,5,14,2): warning C4702: unreachable code", "foo.cpp", 12, 5, "foo.cpp(12,5,14,2)",
     "unreachable code"},
    {"foo.cpp (12)  : error C2065  : x", "foo.cpp", 12, 0, "foo.cpp (12)", "x"},
    {"foo.cpp(12): error : x", "foo.cpp", 12, 0, "foo.cpp(12)", "x"},
    {"Program.cs(3,7): info IDE0005: Using directive is unnecessary.", "Program.cs", 3, 7, "Program.cs(3,7)",
     "Using directive is unnecessary."},
    {"x.targets(3,5): warning MSB3073: \"cc a.c:3:4\" exited", "x.targets", 3, 5, "x.targets(3,5)",
     "\"cc a.c:3:4\" exited"},
    // A drive's colon is the file's; MSBuild's project number, a CI's
    // time and the indent of MSBuild's list of errors are not.
    {"1>C:\\src\\foo.cpp(12,5): error C2065: 'x': undeclared identifier [C:\\src\\foo.vcxproj]",
     "C:\\src\\foo.cpp", 12, 5, "C:\\src\\foo.cpp(12,5)", "'x': undeclared identifier [C:\\src\\foo.vcxproj]"},
    {"2024-05-01T10:11:12.1234567Z C:\\Program Files\\foo.cpp(3): warning C4996: x", "C:\\Program Files\\foo.cpp",
     3, 0, "C:\\Program Files\\foo.cpp(3)", "x"},
    {"  C:\\Program Files\\foo.cpp(3): error C2065: x [C:\\p.vcxproj]", "C:\\Program Files\\foo.cpp", 3, 0,
     "C:\\Program Files\\foo.cpp(3)", "x [C:\\p.vcxproj]"},
    {"12>D:/a/repo/repo/src/foo.c:3:5: error: x", "D:/a/repo/repo/src/foo.c", 3, 5, "D:/a/repo/repo/src/foo.c:3:5",
     "x"},
    {"cl : Command line warning D9002 : ignoring unknown option '/foo'", nullptr, 0, 0, "",
     "cl : Command line warning D9002 : ignoring unknown option '/foo'"},
    // What comes before a file is no part of it: a time of day, a tool's
    // name, rustc's panic, ant's task; an indented line's file is a word.
    {"[04:21:41] foo.c:3:5: error: x", "foo.c", 3, 5, "foo.c:3:5", "x"},
    {"12:03:44.120 bar.c:7: warning: unused", "bar.c", 7, 0, "bar.c:7", "unused"},
    {"2026-12-24T04:21:41.5Z foo.c:3:5: warning: at 10:00:00", "foo.c", 3, 5, "foo.c:3:5", "at 10:00:00"},
    {"vet: ./main.go:10:14: undeclared name: y", "./main.go", 10, 14, "./main.go:10:14", "undeclared name: y"},
    {"ld: note: foo.o:12: text", "foo.o", 12, 0, "foo.o:12", "text"},
    {"thread 'main' (17649) panicked at src/main.rs:7:14:", "src/main.rs", 7, 14, "src/main.rs:7:14", ""},
    {"thread 'main' panicked at 'boom', src/main.rs:2:5", "src/main.rs", 2, 0, "src/main.rs:2", "5"},
    {"    [javac] /src/Foo.java:3: error: cannot find symbol", "/src/Foo.java", 3, 0, "/src/Foo.java:3",
     "cannot find symbol"},
    {"    add_test.go:5: got 3, want 4", "add_test.go", 5, 0, "add_test.go:5", "got 3, want 4"},
    {"[1/2]x.c:3: error: y", "[1/2]x.c", 3, 0, "[1/2]x.c:3", "y"},
    {"[1/2] x.c:3: error: y", "x.c", 3, 0, "x.c:3", "y"},
    {"    at f (x.js:3:9)", nullptr, 0, 0, "", "    at f (x.js:3:9)"},
    {"    #1 step x.c:2:3: why", nullptr, 0, 0, "", "    #1 step x.c:2:3: why"},
    // make names its makefile in its own lines, which are no messages.
    {"make: *** [Makefile:3: run1] Segmentation fault", nullptr, 0, 0, "",
     "make: *** [Makefile:3: run1] Segmentation fault"},
    {"make: *** [Makefile:2: all] Interrupt", nullptr, 0, 0, "", "make: *** [Makefile:2: all] Interrupt"},
    {"make[1]: [Makefile:2: all] Error 1 (ignored)", nullptr, 0, 0, "",
     "make[1]: [Makefile:2: all] Error 1 (ignored)"},
    {"make: *** [lib[1].o] Error 1", nullptr, 0, 0, "", "make: *** [lib[1].o] Error 1"},
    {"make[1]: foo.c:3: warning: x", "foo.c", 3, 0, "foo.c:3", "x"},
    // rustc's message line has none; its words come after the code.
    {"error[E0425]: cannot find value `z` in this scope", nullptr, 0, 0, "",
     "cannot find value `z` in this scope"},
    {"warning: unused variable: `y`", nullptr, 0, 0, "", "unused variable: `y`"},
    {"collect2: error: ld returned 1 exit status", nullptr, 0, 0, "",
     "collect2: error: ld returned 1 exit status"},
    // No location: a clock, a number too long to be a line, nothing before
    // the colon, an indented line.
    {"12:30:45: error: build took too long", nullptr, 0, 0, "", "12:30:45: error: build took too long"},
    {"at 10:15:30: warning: slow", nullptr, 0, 0, "", "at 10:15:30: warning: slow"},
    {"23:59:59 x", nullptr, 0, 0, "", "23:59:59 x"},
    {"foo.c:12345678901: error: x", nullptr, 0, 0, "", "foo.c:12345678901: error: x"},
    {":12: text", nullptr, 0, 0, "", ":12: text"},
    {"(12): text", nullptr, 0, 0, "", "(12): text"},
    {"foo.c(12) text", nullptr, 0, 0, "", "foo.c(12) text"},
    {"foo.c(12,): x", nullptr, 0, 0, "", "foo.c(12,): x"},
    {"   12 | int a:3:", nullptr, 0, 0, "", "   12 | int a:3:"},
    {"", nullptr, 0, 0, "", ""},
};

TEST(Location, OfMessageLines)
{
    for (const located &c : message_lines) {
        SCOPED_TRACE(c.line);
        std::string line = c.line;
        // Not initialised here, so it is read only once a location was found; otherwise
        // message_words is handed null in its place.
        message_place place;
        int found = find_location(line.data(), line.size(), &place);
        // The int is compared with a bool, so success must be exactly 1 and not just nonzero. A
        // mismatch ends the whole test, which also keeps a null file from reaching the string
        // comparison below.
        ASSERT_EQ(found, c.file != nullptr);
        if (found) {
            // For "vet: ./main.go:10:14: undeclared name: y" the file is offset 5, length 9, and
            // the span is offset 5, length 15. The words then begin at 22, after the colon and the
            // space.
            EXPECT_EQ(line.substr(place.file, place.file_length), c.file);
            EXPECT_EQ(line.substr(place.span, place.span_length), c.span);
            EXPECT_EQ(place.line, c.line_number);
            EXPECT_EQ(place.column, c.column);
        }
        // Without a location only a kind word at the start is passed over.
        size_t words = message_words(line.data(), line.size(), found ? &place : nullptr);
        // With nothing left to say the offset equals the line's length: "x:1:note:" must give 9,
        // for which substr returns an empty string. A larger offset would throw std::out_of_range.
        EXPECT_EQ(line.substr(words), c.words);
    }
}

// Pointer lines are stricter than message lines: the location must reach the end of the line, so "
// --> faulty.rs:4:23 trailing" has none. In return, the last number needs no colon after it to
// count as the column.
TEST(Location, OfRustPointers)
{
    struct {
        const char *line;
        const char *file;    // null: no pointer
        // Column is 0 for "C:/x.rs:3": the first colon belongs to the drive, and the one number
        // left is the line.
        unsigned long line_number, column;
    } cases[] = {
        {" --> faulty.rs:4:23", "faulty.rs", 4, 23},
        {"   --> src/shapes.rs:2:12", "src/shapes.rs", 2, 12},
        {"  ::: /rustc/lib/core/src/fmt/mod.rs:120:5", "/rustc/lib/core/src/fmt/mod.rs", 120, 5},
        {"--> C:/x.rs:3", "C:/x.rs", 3, 0},
        {" --> :23", nullptr, 0, 0},
        {" --> faulty.rs", nullptr, 0, 0},
        {" --> faulty.rs:4:23 trailing", nullptr, 0, 0},
        {"  |", nullptr, 0, 0},
        {" -> a.rs:1:2", nullptr, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        std::string line = c.line;
        message_place place;
        int found = find_location(line.data(), line.size(), &place);
        ASSERT_EQ(found, c.file != nullptr);
        if (!found)
            continue;
        EXPECT_EQ(line.substr(place.file, place.file_length), c.file);
        // The span is all that follows the arrow.
        EXPECT_EQ(place.span + place.span_length, line.size());
        // Cutting the file's length from the span's start shows that both begin at the same
        // character. In " --> faulty.rs:4:23" the span starts at 5, past the arrow, and its 14
        // characters end at 19, the line's size.
        EXPECT_EQ(line.substr(place.span, place.file_length), c.file);
        EXPECT_EQ(place.line, c.line_number);
        EXPECT_EQ(place.column, c.column);
    }
}

TEST(Location, EscapesStripped)
{
    struct {
        const char *name;
        // Held as std::string because one case contains a NUL; it is built with an explicit length
        // of 5, as a plain literal would stop after the "a".
        std::string coloured, plain;
    } cases[] = {
        {"gcc's error",
         "\033[01m\033[Kfaulty.c:6:23:\033[m\033[K \033[01;31m\033[Kerror: \033[m\033[Kexpected",
         "faulty.c:6:23: error: expected"},
        {"gcc's link to an option, ended by ST",
         "[\033]8;;https://gcc.gnu.org/onlinedocs/gcc/Warning-Options.html#index-Wunused\033\\"
         "-Wunused\033]8;;\033\\]",
         "[-Wunused]"},
        {"a link ended by BEL", "\033]8;;file:///a\007a.c\033]8;;\007:1: x", "a.c:1: x"},
        {"other escape pairs", "\033(Ba\033=b", "ab"},
        {"a sequence cut off at the end", "a.c:1: x\033[01", "a.c:1: x"},
        {"a lone ESC at the end", "x\033", "x"},
        {"a link cut off", "x\033]8;;file:///a", "x"},
        {"NUL and other bytes pass", std::string("a\0b\x9b\xff", 5), std::string("a\0b\x9b\xff", 5)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string out(c.coloured.size() + 1, '?');
        size_t n = strip_escapes(c.coloured.data(), c.coloured.size(), &out[0]);
        // Compared by the returned length, not up to the first NUL, so bytes after an embedded NUL
        // are checked as well.
        EXPECT_EQ(out.substr(0, n), c.plain);
        EXPECT_EQ(out[n], '\0');
    }
}

TEST(Location, ColouredLinesReadByTheirText)
{
    // Starts empty, serves each call of the lambda below in turn, and is freed once at the end.
    text_buffer scratch = {};
    auto plain_reading = [&](const std::string &line, line_kind kind, std::string *text) {
        // This reading is of the raw line, escapes included, and takes its kind from the caller.
        // It needs a terminated string, whereas uncoloured is given the length.
        line_reading given = read_line_as(line.c_str(), kind);
        const char *plain;
        size_t length;
        line_reading room;
        // The reading is copied out by value, since given and room end with the lambda. The text
        // is copied too, so that it stays valid when the next call uses scratch again.
        line_reading r = *uncoloured(line.data(), line.size(), &given, &room, &scratch, &plain, &length);
        *text = std::string(plain, length);
        return r;
    };
    std::string text;
    line_reading r = plain_reading(
        "\033[01m\033[K\033]8;;file:///x\033\\faulty.c:5:9:\033]8;;\033\\\033[m\033[K \033[01;35m\033[K"
        "warning: \033[m\033[Kunused",
        LINE_COLOURED, &text);
    EXPECT_EQ(text, "faulty.c:5:9: warning: unused");
    // The caller passed LINE_COLOURED, so the kind was worked out anew from the stripped text.
    EXPECT_EQ(r.kind, LINE_WARNING);
    ASSERT_TRUE(r.located);
    // The offsets must index the stripped text: there the span is offset 0, length 12, while in
    // the raw line the file name starts only at byte 24, behind two escape sequences and the
    // link's opening.
    EXPECT_EQ(text.substr(r.place.span, r.place.span_length), "faulty.c:5:9");
    // Any other line keeps the kind it was given, and loses any escapes;
    // its place is where it is in the text without them.
    r = plain_reading("foo.c:1: x", LINE_NOTE, &text);
    // Nothing in "foo.c:1: x" says note, so this kind can only be the one passed in.
    EXPECT_EQ(r.kind, LINE_NOTE);
    EXPECT_EQ(text, "foo.c:1: x");
    r = plain_reading("\033]8;;file:///a.c\033\\a.c:1:5\033]8;;\033\\: warning: unused", LINE_WARNING, &text);
    EXPECT_EQ(r.kind, LINE_WARNING);
    EXPECT_EQ(text, "a.c:1:5: warning: unused");
    ASSERT_TRUE(r.located);
    // The raw line holds "a.c" twice, in the link's address and, from byte 18, as the visible
    // name. Only an offset of 0 into the stripped text gives the right piece here.
    EXPECT_EQ(text.substr(r.place.file, r.place.file_length), "a.c");
    text_buffer_free(&scratch);
}

}  // namespace
