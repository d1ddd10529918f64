#include <dirent.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "classify.h"
#include "colour.h"
#include "posix_kinds.h"

namespace {

struct classify_case {
    const char *line;
    line_kind kind;
    int colour;  // with the built-in colours; -1 keeps the normal attribute
    // What the three patterns alone give, where that is not kind.
    int posix = -1;
};

const classify_case classify_cases[] = {
    {"foo.c:12: warning: implicit declaration of function bar", LINE_WARNING, 14},
    {"foo.c:12: parse error before x", LINE_ERROR, 12},
    {"c:/src/foo.c:7: warning: text", LINE_WARNING, 14},
    {"foo.c:12:5: error: expected a semicolon", LINE_ERROR, 12},
    {"foo.c:12:5: warning: unused variable 'x' [-Wunused-variable]", LINE_WARNING, 14},
    {"foo.c: In function main:", LINE_INFO, 3},
    {"In file included from foo.c:3:", LINE_INFO, 3},
    {"foo.c:12:", LINE_INFO, 3},
    {"make.exe[1]: Entering directory c:/src", LINE_MAKE, 9},
    {"make[2]: Leaving directory '/src/sub'", LINE_MAKE, 9},
    {"make: *** [foo.o] Error 1", LINE_PLAIN, -1},
    {"gcc.exe: foo.c: No such file or directory", LINE_PLAIN, -1},
    {"warning: foo.c:12: text", LINE_ERROR, 12},
    {"", LINE_PLAIN, -1},
    // Needs something before the file name's colon and after the number's.
    {":12: text", LINE_PLAIN, -1},
    {"foo.c:x2: text", LINE_PLAIN, -1},
    // The first pattern wins over the make pattern.
    {"make[1]: foo.c:3: warning: x", LINE_WARNING, 14},
    {"make[]: nothing", LINE_PLAIN, -1},
    {"make[1]:", LINE_PLAIN, -1},
    {"    7 |     printf(\"%d\\n\", 42)", LINE_PLAIN, -1},

    // Notes and gcc's context lines, which the patterns call errors.
    {"foo.c:3:24: note: expected 'char *' but argument is of type 'int *'", LINE_NOTE, 3, LINE_ERROR},
    {"c:/src/foo.c:3: note: declared here", LINE_NOTE, 3, LINE_ERROR},
    {"foo.cc:4:6: note:   template argument deduction/substitution failed:", LINE_NOTE, 3, LINE_ERROR},
    {"foo.cc:12:7:   required from here", LINE_NOTE, 3, LINE_ERROR},
    {"foo.cc:12:   required from here", LINE_NOTE, 3, LINE_ERROR},
    {"c:/src/foo.cc:10:24:   recursively required from 'int depth() [with int N = 1]'", LINE_NOTE, 3, LINE_ERROR},
    {"foo.cc:10:26:   required by substitution of 'template<class T> T first(T)'", LINE_NOTE, 3, LINE_ERROR},
    // A note is a file-line message; "note:" before the second colon is not one.
    {"note: foo.c:12: text", LINE_ERROR, 12},
    {"ld: note: foo.o:12: text", LINE_ERROR, 12},
    {"foo.c:3: note: see warning: x", LINE_WARNING, 14},
    // A kind word with nothing after it, not even a blank, is that kind.
    {"x:1:note:", LINE_NOTE, 3, LINE_ERROR},
    {"x:1:warning:", LINE_WARNING, 14},
    // Two blanks count only right after the location.
    {"foo.c:12:5: error: bad  spacing", LINE_ERROR, 12},
    {"foo.c:12:5 :  x", LINE_ERROR, 12},
    {"a:1:b.c:3:   required from here", LINE_ERROR, 12},

    // Messages of a program, with no file and line.
    {"collect2: error: ld returned 1 exit status", LINE_ERROR, 12, LINE_PLAIN},
    {"cc1: fatal error: nofile.c: No such file or directory", LINE_ERROR, 12, LINE_PLAIN},
    {"gcc: error: unrecognized command-line option '-Wbogus'", LINE_ERROR, 12, LINE_PLAIN},
    {"cc1plus: warning: command-line option '-Wstrict-prototypes' is valid for C/ObjC but not for C++",
     LINE_WARNING, 14, LINE_PLAIN},
    {"m.c:(.text+0x5): undefined reference to `foo'", LINE_ERROR, 12, LINE_PLAIN},
    {"/usr/bin/ld: cannot find -lfoo: No such file or directory", LINE_ERROR, 12, LINE_PLAIN},
    {"c:/mingw/bin/ld.exe: cannot find -lfoo", LINE_ERROR, 12, LINE_PLAIN},
    {"make: warning: Clock skew detected.  Your build may be incomplete.", LINE_WARNING, 14, LINE_PLAIN},
    {"ld: error: duplicate symbol: main:", LINE_ERROR, 12, LINE_INFO},
    {"/usr/bin/ld: m.o: in function `main':", LINE_INFO, 3},
    {"my tool: error: x", LINE_PLAIN, -1},
    {": error: x", LINE_PLAIN, -1},
    {"cc1plus: note: unrecognized command-line option '-Wno-x' may have been intended to silence earlier diagnostics",
     LINE_NOTE, 3, LINE_PLAIN},
    {"gcc: errors: x", LINE_PLAIN, -1},
    // make's own lines keep make's colour.
    {"make[1]: warning: jobserver unavailable: using -j1.  Add '+' to parent make rule.", LINE_MAKE, 9},
    // A failed target's line repeats the cause above it; make's other
    // "***" lines are the cause.
    {"make: *** [Makefile:2: all] Error 2", LINE_PLAIN, -1, LINE_ERROR},
    {"make[1]: *** [sub/Makefile:4: b.o] Error 1", LINE_PLAIN, -1, LINE_ERROR},
    {"make[1]: *** [b.o] Error 1", LINE_PLAIN, -1, LINE_MAKE},
    {"make.exe[2]: *** [foo.o] Error 1", LINE_PLAIN, -1, LINE_MAKE},
    {"make: *** No rule to make target 'nothere'.  Stop.", LINE_ERROR, 12, LINE_PLAIN},
    {"make[1]: *** No rule to make target 'x', needed by 'y'.  Stop.", LINE_ERROR, 12, LINE_MAKE},
    // Whatever it gave the target up for.
    {"make[1]: *** [foo.o] Segmentation fault", LINE_PLAIN, -1, LINE_MAKE},
    {"make: *** [Makefile:3: run1] Segmentation fault", LINE_PLAIN, -1, LINE_ERROR},
    {"make: *** [Makefile:2: all] Interrupt", LINE_PLAIN, -1, LINE_ERROR},
    // A target's name may hold brackets.
    {"make: *** [lib[1].o] Error 1", LINE_PLAIN, -1},
    {"make[1]: *** [lib[1].o] Error 1", LINE_PLAIN, -1, LINE_MAKE},
    {"make: *** [foo.o] Error 1 x", LINE_PLAIN, -1},
    {"make: *** [foo.o] Error ", LINE_PLAIN, -1},
    {"make: *** [foo.o] ", LINE_ERROR, 12, LINE_PLAIN},
    {"make: *** [] Error 1", LINE_ERROR, 12, LINE_PLAIN},
    {"Makefile:3: *** missing separator.  Stop.", LINE_ERROR, 12},
    {"make[1]: *** Waiting for unfinished jobs....", LINE_MAKE, 9},
    {"make: *** Waiting for unfinished jobs....", LINE_MAKE, 9, LINE_PLAIN},
    {"make it: *** [foo.o] Error 1", LINE_PLAIN, -1},
    {"make[1]:*** [foo.o] Error 1", LINE_MAKE, 9},
    // A failure make was told to ignore stopped nothing.
    {"make: [Makefile:2: all] Error 1 (ignored)", LINE_PLAIN, -1, LINE_ERROR},
    {"make[1]: [clean] Error 1 (ignored)", LINE_PLAIN, -1, LINE_MAKE},
    {"make: [all] Error 1 (ignored) x", LINE_PLAIN, -1},
    {"gmake: *** [Makefile:4: a] Error 1", LINE_PLAIN, -1, LINE_ERROR},
    {"gmake[1]: *** [Makefile:3: b.o] Error 1", LINE_PLAIN, -1, LINE_ERROR},
    {"gmake: *** No rule to make target 'x'.  Stop.", LINE_ERROR, 12, LINE_PLAIN},

    // A time of day is no file and line.
    {"Thu Dec 24 04:21:41 UTC 2026", LINE_PLAIN, -1, LINE_ERROR},
    {"[04:21:41] Starting build", LINE_PLAIN, -1, LINE_ERROR},
    {"2026-12-24 04:21:41,123 INFO build started", LINE_PLAIN, -1, LINE_ERROR},
    {"-rw-r--r-- 1 root root 4465 04:21:41 common.md", LINE_PLAIN, -1, LINE_ERROR},
    {"Compiled successfully at 10:21:03: 12 modules", LINE_PLAIN, -1, LINE_ERROR},
    {"9:05:00 done", LINE_PLAIN, -1, LINE_ERROR},
    {"[04:21:41] Running tests:", LINE_PLAIN, -1, LINE_ERROR},
    {"12:03:44.120 foo.c:3: error: x", LINE_ERROR, 12},
    {"2026-12-24T04:21:41.5Z foo.c:3:5: warning: x", LINE_WARNING, 14},
    {"2026-12-24T04:21:41Z build started", LINE_PLAIN, -1, LINE_ERROR},
    // A file name that ends in what could be an hour is no time.
    {"prog.f08:14:10: Error: Symbol 'x' at (1) has no IMPLICIT type", LINE_ERROR, 12},
    {"prog.f08:14:10:", LINE_INFO, 3, LINE_ERROR},
    {"x.f03:12:14: Warning: Unused variable 'y' declared at (1)", LINE_WARNING, 14, LINE_ERROR},
    {"src/part2:12:34:   required from here", LINE_NOTE, 3, LINE_ERROR},
    {"[04:21:41] In file included from x.h:46,", LINE_PLAIN, -1, LINE_ERROR},
    {"In file included from 10:21:03,", LINE_PLAIN, -1, LINE_ERROR},
    {"foo.c:12:34: error: x", LINE_ERROR, 12},
    {"x:10:21:03 y", LINE_ERROR, 12},
    {"23:59:59 x", LINE_PLAIN, -1, LINE_ERROR},
    {"0:00:00 x", LINE_PLAIN, -1, LINE_ERROR},
    {"24:00:00 x", LINE_ERROR, 12},
    {"10:60:00 x", LINE_ERROR, 12},
    {"10:21:61 x", LINE_ERROR, 12},
    {"10:21:60 x", LINE_PLAIN, -1, LINE_ERROR},
    {"123:21:03 x", LINE_ERROR, 12},
    {"10:21:034 x", LINE_ERROR, 12},
    {"10:2:03 x", LINE_ERROR, 12},

    // A location alone heads what follows it.
    {"w.f90:2:14:", LINE_INFO, 3, LINE_ERROR},
    {"c:/src/w.f90:2:14:", LINE_INFO, 3, LINE_ERROR},
    {"w.f90:2:14: ", LINE_ERROR, 12},
    {"w.f90:2:x:", LINE_ERROR, 12},

    // Python's warnings.
    {"x.py:6: DeprecationWarning: old", LINE_WARNING, 14, LINE_ERROR},
    {"/usr/lib/python3/x.py:12: UserWarning: y", LINE_WARNING, 14, LINE_ERROR},
    {"x.py:6: Warning: z", LINE_WARNING, 14, LINE_ERROR},
    {"x.py:6:3: SyntaxWarning: z", LINE_WARNING, 14, LINE_ERROR},
    {"x.py:6: a Warning: z", LINE_ERROR, 12},
    {"x.py:6: DeprecationWarnings: z", LINE_ERROR, 12},
    {"x.py:6: RuntimeWarning raised", LINE_ERROR, 12},

    // The messages of other compilers and build tools. Where the three
    // patterns say plain or info, that is because they know no such line.
    {"error: aborting due to 2 previous errors", LINE_ERROR, 12, LINE_PLAIN},
    {"error[E0425]: cannot find value `z` in this scope", LINE_ERROR, 12, LINE_PLAIN},
    {"fatal error: no input files", LINE_ERROR, 12, LINE_PLAIN},
    {"warning: unused variable: `y`", LINE_WARNING, 14, LINE_PLAIN},
    {"warning[unused-crate]: x", LINE_WARNING, 14, LINE_PLAIN},
    {"note: the lint level is defined here:", LINE_NOTE, 3, LINE_INFO},
    {"help: a local variable with a similar name exists: `x`", LINE_NOTE, 3, LINE_PLAIN},
    {"Error: Symbol 'x' at (1) has no IMPLICIT type", LINE_ERROR, 12, LINE_PLAIN},
    {"Warning: Unused variable 'spare' declared at (1) [-Wunused-variable]", LINE_WARNING, 14, LINE_PLAIN},
    {"error[]: x", LINE_PLAIN, -1},
    {"error[E1] : x", LINE_PLAIN, -1},
    {"errors: 3", LINE_PLAIN, -1},
    {" error: x", LINE_PLAIN, -1},
    {"Note: Main.java uses or overrides a deprecated API.", LINE_NOTE, 3, LINE_PLAIN},
    {"Note: Recompile with -Xlint:deprecation for details.", LINE_NOTE, 3, LINE_PLAIN},
    {"Notes: x", LINE_PLAIN, -1},
    {"foo.cpp(12): error C2065: 'x': undeclared identifier", LINE_ERROR, 12, LINE_PLAIN},
    {"C:\\src\\foo.cpp(12): fatal error C1083: Cannot open include file: 'x.h'", LINE_ERROR, 12, LINE_PLAIN},
    {"C:\\Program Files\\foo.cpp(12) : warning C4101: 'y': unreferenced local variable", LINE_WARNING, 14, LINE_PLAIN},
    {"foo.cpp(3): note: see declaration of 'x'", LINE_NOTE, 3, LINE_PLAIN},
    {"src/a.ts(3,5): error TS2322: Type 'string' is not assignable to type 'number'.", LINE_ERROR, 12, LINE_PLAIN},
    {"foo.cpp(12,5): error: use of undeclared identifier 'x'", LINE_ERROR, 12, LINE_PLAIN},
    {"(12): error C1: x", LINE_PLAIN, -1},
    {"foo.cpp(): error C1: x", LINE_PLAIN, -1},
    {"foo.cpp(1,2,3): error C1: x", LINE_PLAIN, -1},
    {"foo.cpp(12): errors C1: x", LINE_PLAIN, -1},
    {"foo.cpp(12): error C1 x", LINE_PLAIN, -1},
    {"foo.cpp(12): remark: x", LINE_PLAIN, -1},
    // MSVC's linker.
    {"LINK : fatal error LNK1181: cannot open input file 'x.obj'", LINE_ERROR, 12, LINE_PLAIN},
    {"LINK : error LNK2001: unresolved external symbol main", LINE_ERROR, 12, LINE_PLAIN},
    {"main.obj : error LNK2019: unresolved external symbol foo referenced in function main", LINE_ERROR, 12,
     LINE_PLAIN},
    {"C:\\Program Files\\x.lib(y.obj) : warning LNK4221: This object file does not define any previously "
     "undefined public symbols", LINE_WARNING, 14, LINE_PLAIN},
    {"main.obj : note LNK1: x", LINE_PLAIN, -1},
    {"main.obj : error LNK: x", LINE_PLAIN, -1},
    {"main.obj : error LNK2019 x", LINE_PLAIN, -1},
    {"main.obj: error LNK2019: x", LINE_PLAIN, -1},
    {" : error LNK2019: x", LINE_PLAIN, -1},
    // MSVC's and MSBuild's canonical form, ORIGIN : [SUBCATEGORY ]CATEGORY
    // [CODE] : TEXT: every position, blanks before either colon, a code or
    // none, the category in any case, MSBuild's project number before it,
    // a CI's time and the project after it.
    {"C:\\src\\foo.cpp(12,5): error C2065: 'x': undeclared identifier", LINE_ERROR, 12, LINE_PLAIN},
    {"foo.cpp(12-14): warning C4701: potentially uninitialized local variable 'y' used", LINE_WARNING, 14,
     LINE_PLAIN},
    {"foo.cpp(12,5-9): error C2143: syntax error: missing ';' before '}'", LINE_ERROR, 12, LINE_PLAIN},
    {"foo.cpp(12,5,14,2): warning C4702: unreachable code", LINE_WARNING, 14, LINE_PLAIN},
    {"foo.cpp (12): error C2065: x", LINE_ERROR, 12, LINE_PLAIN},
    {"foo.cpp(12)  :  error  C2065  :  x", LINE_ERROR, 12, LINE_PLAIN},
    {"foo.cpp(12): error : x", LINE_ERROR, 12, LINE_PLAIN},
    {"foo.cpp(12):error C2065: x", LINE_ERROR, 12, LINE_PLAIN},
    {"foo.cpp(12): Error C2065: x", LINE_ERROR, 12, LINE_PLAIN},
    {"foo.cpp(12): WARNING C4101: x", LINE_WARNING, 14, LINE_PLAIN},
    {"foo.cpp(12): Fatal Error C1083: x", LINE_ERROR, 12, LINE_PLAIN},
    {"1>C:\\src\\foo.cpp(12,5): error C2065: 'x': undeclared identifier [C:\\src\\foo.vcxproj]", LINE_ERROR, 12,
     LINE_PLAIN},
    {"1>foo.cpp(3): note: see declaration of 'x'", LINE_NOTE, 3, LINE_PLAIN},
    {"2024-05-01T10:11:12.1234567Z C:\\Program Files\\foo.cpp(3): warning C4996: 'strcpy': This function may be "
     "unsafe.", LINE_WARNING, 14, LINE_ERROR},
    {"  C:\\src\\foo.cpp(12,5): error C2065: 'x': undeclared identifier [C:\\src\\foo.vcxproj]", LINE_ERROR, 12,
     LINE_PLAIN},
    {"C:\\Program Files\\Microsoft Visual Studio\\2022\\MSBuild\\Microsoft\\VC\\v170\\Microsoft.CppCommon.targets"
     "(254,5): error MSB8066: Custom build for 'x.rule' exited with code 1. [C:\\src\\x.vcxproj]", LINE_ERROR, 12,
     LINE_PLAIN},
    {"Program.cs(3,7): info IDE0005: Using directive is unnecessary.", LINE_NOTE, 3, LINE_PLAIN},
    {"foo.cpp(3): NOTE: x", LINE_NOTE, 3, LINE_PLAIN},
    // The location comes first; a FILE:LINE: in the message is no location.
    {"x.targets(3,5): warning MSB3073: The command \"cc a.c:3:4\" exited with code 1.", LINE_WARNING, 14,
     LINE_ERROR},
    {"x.cpp(3): note: see a.h:12: y", LINE_NOTE, 3, LINE_ERROR},
    // A tool's name or a file without a location before the colon.
    {"cl : Command line warning D9002 : ignoring unknown option '/foo'", LINE_WARNING, 14, LINE_PLAIN},
    {"cl : command line error D8016 : '/ZI' and '/Gy-' command-line options are incompatible", LINE_ERROR, 12,
     LINE_PLAIN},
    {"NMAKE : fatal error U1077: 'cl.exe' : return code '0x2'", LINE_ERROR, 12, LINE_PLAIN},
    {"MSBuild : error MSB1009: Project file does not exist.", LINE_ERROR, 12, LINE_PLAIN},
    {"MSBUILD : ERROR MSB1011: Specify which project or solution file to use.", LINE_ERROR, 12, LINE_PLAIN},
    {"CSC : error CS2001: Source file 'x.cs' could not be found.", LINE_ERROR, 12, LINE_PLAIN},
    {"EXEC : error : the build step failed", LINE_ERROR, 12, LINE_PLAIN},
    {"Some Tool : Warning W1 : x", LINE_WARNING, 14, LINE_PLAIN},
    {"C:\\src\\x.vcxproj : error MSB4057: The target \"Build\" does not exist in the project.", LINE_ERROR, 12,
     LINE_PLAIN},
    {"1>LINK : fatal error LNK1168: cannot open x.exe for writing", LINE_ERROR, 12, LINE_PLAIN},
    {"  1>cl : Command line warning D9025 : overriding '/W3' with '/W4'", LINE_WARNING, 14, LINE_PLAIN},
    {"10:21:03 CSC : warning CS0168: The variable 'e' is declared but never used", LINE_WARNING, 14, LINE_ERROR},
    // Prose with an error in it, and what is not of the form.
    {"Note : error handling is described below", LINE_PLAIN, -1},
    {"Build : error messages: 3", LINE_PLAIN, -1},
    {"There was an error : see above", LINE_PLAIN, -1},
    {"a : b : error C1: x", LINE_PLAIN, -1},
    {"Summary : 0 error(s), 1 warning(s)", LINE_PLAIN, -1},
    {"EXEC : errors : x", LINE_PLAIN, -1},
    {"EXEC : error C1 x", LINE_PLAIN, -1},
    {"EXEC : error 1C: x", LINE_PLAIN, -1},
    {"cl : Command line note D9002 : x", LINE_PLAIN, -1},
    {"main.obj : info LNK1: x", LINE_PLAIN, -1},
    {"cl : fatal  x: y", LINE_PLAIN, -1},
    {"foo.cpp(1,2,3,4,5): error C1: x", LINE_PLAIN, -1},
    {"foo.cpp(1-2-3): error C1: x", LINE_PLAIN, -1},
    {"foo.cpp(1-2,3): error C1: x", LINE_PLAIN, -1},
    {"foo.cpp(1,-2): error C1: x", LINE_PLAIN, -1},
    {"  (12): error C1: x", LINE_PLAIN, -1},
    {"  --> src/main.rs:2:13", LINE_NOTE, 3, LINE_ERROR},
    {"   ::: /usr/src/lib.rs:120:5", LINE_NOTE, 3, LINE_ERROR},
    {"  File \"setup.py\", line 3, in <module>", LINE_NOTE, 3, LINE_PLAIN},
    {"  File \"C:\\a:1:b.py\", line 3", LINE_NOTE, 3, LINE_ERROR},
    {"--> src/main.rs:2:13", LINE_ERROR, 12},
    {"  -->", LINE_PLAIN, -1},
    {"  File \"x\" is missing", LINE_PLAIN, -1},
    {"ZeroDivisionError: division by zero", LINE_ERROR, 12, LINE_PLAIN},
    {"json.decoder.JSONDecodeError: Expecting value: line 1 column 1 (char 0)", LINE_ERROR, 12, LINE_PLAIN},
    {"Exception: boom:", LINE_ERROR, 12, LINE_INFO},
    {"Errors: none", LINE_PLAIN, -1},
    {"my.Error : x", LINE_PLAIN, -1},
    {"9Error: x", LINE_PLAIN, -1},
    {"CMake Error at CMakeLists.txt:3 (project):", LINE_ERROR, 12, LINE_INFO},
    {"CMake Error: The source directory \"/x\" does not exist.", LINE_ERROR, 12, LINE_PLAIN},
    {"CMake Warning (dev) at CMakeLists.txt:4 (message):", LINE_WARNING, 14, LINE_INFO},
    {"CMake Deprecation Warning at CMakeLists.txt:1 (cmake_minimum_required):", LINE_WARNING, 14, LINE_INFO},
    {"-- Configuring incomplete, errors occurred!", LINE_ERROR, 12, LINE_PLAIN},
    {"CMake Errors everywhere", LINE_PLAIN, -1},
    {"-- The C compiler identification is GNU 12.2.0", LINE_PLAIN, -1},
    {"-- Check for working C compiler: /usr/bin/cc - skipped", LINE_PLAIN, -1},
    {"FAILED: CMakeFiles/demo.dir/main.c.o ", LINE_ERROR, 12, LINE_PLAIN},
    {"ninja: build stopped: subcommand failed.", LINE_ERROR, 12, LINE_PLAIN},
    {"[12/40] Building CXX object CMakeFiles/demo.dir/main.cc.o", LINE_PLAIN, -1},
    {"1 error generated.", LINE_ERROR, 12, LINE_PLAIN},
    {"3 warnings generated.", LINE_WARNING, 14, LINE_PLAIN},
    {"2 warnings and 1 error generated.", LINE_ERROR, 12, LINE_PLAIN},
    {"2 warnings and more generated.", LINE_PLAIN, -1},
    {"1 warning and 0 errors generated.", LINE_WARNING, 14, LINE_PLAIN},
    // javac's and tsc's counts.
    {"2 errors", LINE_ERROR, 12, LINE_PLAIN},
    {"1 error", LINE_ERROR, 12, LINE_PLAIN},
    {"3 warnings", LINE_WARNING, 14, LINE_PLAIN},
    {"1 warning", LINE_WARNING, 14, LINE_PLAIN},
    {"0 errors", LINE_PLAIN, -1},
    {"2 errors found", LINE_PLAIN, -1},
    {"2 warnings and 1 error", LINE_PLAIN, -1},
    {"Found 3 errors in 2 files.", LINE_ERROR, 12, LINE_PLAIN},
    {"Found 1 error in src/a.ts:3", LINE_ERROR, 12, LINE_PLAIN},
    {"Found 2 errors.", LINE_ERROR, 12, LINE_PLAIN},
    {"Found 1 error", LINE_ERROR, 12, LINE_PLAIN},
    {"Found 0 errors. Watching for file changes.", LINE_PLAIN, -1},
    {"Found 2 errorsome", LINE_PLAIN, -1},
    {"Found 2 warnings.", LINE_PLAIN, -1},
    {"0 errors generated.", LINE_PLAIN, -1},
    {"10 errors generated.", LINE_ERROR, 12, LINE_PLAIN},
    {"3 errors generated, said the tool", LINE_PLAIN, -1},
    {"In file included from /usr/include/c++/12/algorithm:61,", LINE_INFO, 3, LINE_PLAIN},
    {"                 from x.h:46,", LINE_INFO, 3, LINE_PLAIN},
    {"                 from x.h:46:", LINE_INFO, 3},
    {"In file included from :46,", LINE_PLAIN, -1},
    {"from x.h:46,", LINE_PLAIN, -1},
    {"In file included from x.h,", LINE_PLAIN, -1},
    {"For more information about this error, try `rustc --explain E0425`.", LINE_PLAIN, -1},
    {"Some errors have detailed explanations: E0308, E0425.", LINE_PLAIN, -1},
    {"   = note: `#[warn(unused_variables)]` on by default", LINE_NOTE, 3, LINE_PLAIN},
    {"   = help: consider borrowing here: `&x`", LINE_NOTE, 3, LINE_PLAIN},
    {"  = note: required by a bound in src/lib.rs:3:5", LINE_NOTE, 3, LINE_ERROR},
    {"= note: x", LINE_PLAIN, -1},
    {"  = notes: x", LINE_PLAIN, -1},
    {"the error: was mine", LINE_PLAIN, -1},

    // Frames of stack traces are notes: Node, Java, a Rust backtrace, a
    // sanitizer; the line must end as a frame does.
    {"    at Module._compile (node:internal/modules/cjs/loader:1521:14)", LINE_NOTE, 3, LINE_ERROR},
    {"    at node:internal/main/run_main_module:28:49", LINE_NOTE, 3, LINE_ERROR},
    {"\tat com.example.Main.main(Main.java:5)", LINE_NOTE, 3, LINE_PLAIN},
    {"             at /rustc/59807616e1fa/library/std/src/panicking.rs:689:5", LINE_NOTE, 3, LINE_ERROR},
    {"    #0 0x55ee78d11f02 in main /tmp/rt/asan.c:2:53", LINE_NOTE, 3, LINE_ERROR},
    {"    #1 0x7f9cabe45249 in __libc_start_call_main ../sysdeps/nptl/libc_start_call_main.h:58", LINE_NOTE, 3,
     LINE_PLAIN},
    {"    at = f(x, 1)", LINE_PLAIN, -1},
    // Node's last frame before the error's fields, and one in a list.
    {"    at node:internal/main/eval_string:51:3 {", LINE_NOTE, 3, LINE_ERROR},
    {"      at node:internal/main/run_main_module:28:49,", LINE_NOTE, 3, LINE_ERROR},
    {"    #0 main /tmp/r17/san/tsan.c:4:59 (tsan+0xd0176) (BuildId: 1e2d)", LINE_NOTE, 3, LINE_ERROR},
    {"    #1 step x.c:2:3: why", LINE_ERROR, 12},
    {"    at x.c:3: y", LINE_ERROR, 12},
    {"    #0 main", LINE_PLAIN, -1},
    // ninja's status line runs a command; it reports nothing.
    {"[2/3] : && /usr/bin/cmake -E rm -f liba.a && /usr/bin/ar qc liba.a x.o && :", LINE_PLAIN, -1, LINE_INFO},
    {"[1/2] /usr/bin/cc -DVERSION=\"1:2:3\" -c v.c", LINE_PLAIN, -1, LINE_ERROR},
    {"[1/x] foo.c:3: error: x", LINE_ERROR, 12},
    // ninja puts a blank after its status; without one the brackets are
    // the file's.
    {"[1/2]x.c:3: error: y", LINE_ERROR, 12},
    // File-line lines that report no fault.
    {"configure:4123: checking for suffix of object files", LINE_PLAIN, -1, LINE_ERROR},
    {"configure:4149: $? = 0", LINE_PLAIN, -1, LINE_ERROR},
    {"configure:4160: error: C compiler cannot create executables", LINE_ERROR, 12},
    {"configure:4160: WARNING: unrecognized options: --enable-x", LINE_WARNING, 14, LINE_ERROR},
    {"config.status:1005: creating Makefile", LINE_PLAIN, -1, LINE_ERROR},
    {"config.status:1259: $? = 0", LINE_PLAIN, -1, LINE_ERROR},
    {"configure.ac:3: installing './compile'", LINE_PLAIN, -1, LINE_ERROR},
    {"configure: WARNING: unrecognized options: --enable-bogus", LINE_WARNING, 14, LINE_PLAIN},
    {"configure:4160: warning: x", LINE_WARNING, 14},
    {"t.cc:4: Skipped", LINE_PLAIN, -1, LINE_ERROR},
    {"t.cc:3: Failure", LINE_ERROR, 12},
    {"t.cc:4: Skipped tests", LINE_ERROR, 12},
    {"Makefile:3: recipe for target 'all' failed", LINE_PLAIN, -1, LINE_ERROR},
    {"sub/Makefile:4: recipe for target 'b.o' failed", LINE_PLAIN, -1, LINE_ERROR},
    {"Makefile:3: recipe for target 'all' failed badly", LINE_ERROR, 12},
    // cppcheck's severities.
    {"ck.c:2:46: style: Variable 'b[4]' is assigned a value that is never used. [unreadVariable]", LINE_WARNING,
     14, LINE_ERROR},
    {"ck.c:3:5: performance: Function parameter 'x' should be passed by const reference.", LINE_WARNING, 14,
     LINE_ERROR},
    {"nofile:0:0: information: Cppcheck cannot find all the include files [missingInclude]", LINE_NOTE, 3,
     LINE_ERROR},
    {"ck.c:3:5: styles: x", LINE_ERROR, 12},
    // rustc's panic names its place and ends in a colon, as a header would.
    {"thread 'main' (25695) panicked at p.rs:1:54:", LINE_ERROR, 12},
    {"thread 'main' panicked at 'boom', src/main.rs:2:5", LINE_ERROR, 12},
    // GNU make as gmake.
    {"gmake[1]: Entering directory '/tmp/cm/bm'", LINE_MAKE, 9, LINE_PLAIN},
    {"gmake[2]: Leaving directory '/x'", LINE_MAKE, 9, LINE_PLAIN},
    {"gmake[]: x", LINE_PLAIN, -1},
    // pip, meson, bazel and Python's logging write the kind in capitals.
    {"ERROR: Could not find a version that satisfies the requirement nosuch (from versions: none)", LINE_ERROR, 12,
     LINE_PLAIN},
    {"WARNING: Retrying (Retry(total=4)) after connection broken", LINE_WARNING, 14, LINE_PLAIN},
    {"ERROR:root:plain error from root", LINE_ERROR, 12, LINE_PLAIN},
    {"WARNING:root:careful", LINE_WARNING, 14, LINE_PLAIN},
    {"ERRORS: 0", LINE_PLAIN, -1},
    {"==25653==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010", LINE_ERROR, 12, LINE_PLAIN},
    {"==25653==WARNING: ASan is ignoring requested __asan_handle_no_return", LINE_WARNING, 14, LINE_PLAIN},
    {"==25653==ABORTING", LINE_PLAIN, -1},
    {"====ERROR: x", LINE_PLAIN, -1},
    // The linker's other failures.
    {"/usr/bin/ld: b.o:b.c:(.text+0x0): multiple definition of `dup'; a.o:a.c:(.text+0x0): first defined here",
     LINE_ERROR, 12, LINE_PLAIN},
    {"d2.c:(.text+0x0): multiple definition of `dup'; d1.c:(.text+0x0): first defined here", LINE_ERROR, 12,
     LINE_PLAIN},
    {"/usr/bin/ld: /lib/x86_64-linux-gnu/libm.so.6: error adding symbols: DSO missing from command line", LINE_ERROR,
     12, LINE_PLAIN},
    {"/usr/bin/ld: m.c:(.text+0x20): warning: undefined reference to `y'", LINE_WARNING, 14, LINE_PLAIN},

    // What fails a recipe before any compiler speaks, and other tools'.
    {"sh: 1: nosuch_cmd: not found", LINE_ERROR, 12, LINE_PLAIN},
    {"bash: line 1: nosuch_cmd: command not found", LINE_ERROR, 12, LINE_PLAIN},
    {"/bin/sh: 1: cc: not found", LINE_ERROR, 12, LINE_PLAIN},
    {"grep: x: not found", LINE_PLAIN, -1},
    {"./build.sh: line 5: cc: command not found", LINE_ERROR, 12, LINE_PLAIN},
    {"./build.sh: line 5: type: cc: not found", LINE_PLAIN, -1},
    {"./m2: error while loading shared libraries: libA.so: cannot open shared object file: No such file or "
     "directory", LINE_ERROR, 12, LINE_PLAIN},
    {"g++: internal compiler error: Killed (program cc1plus)", LINE_ERROR, 12, LINE_PLAIN},
    {"(node:24113) DeprecationWarning: deprecated thing", LINE_WARNING, 14, LINE_PLAIN},
    {"(node:24113) x: y", LINE_PLAIN, -1},
    {"(node:26800) [DEP0005] DeprecationWarning: Buffer() is deprecated", LINE_WARNING, 14, LINE_PLAIN},
    {"TypeError [ERR_INVALID_ARG_TYPE]: The \"path\" argument must be of type string", LINE_ERROR, 12, LINE_PLAIN},
    {"AssertionError [ERR_ASSERTION]: Expected values to be strictly deep-equal:", LINE_ERROR, 12, LINE_INFO},
    {"TypeError [a b]: x", LINE_PLAIN, -1},
    {"Errors while running CTest", LINE_ERROR, 12, LINE_PLAIN},

    // What comes before a location is no part of its file.
    {"[04:21:41] foo.c:3:5: error: x", LINE_ERROR, 12},
    {"12:03:44.120 bar.c:7: warning: unused", LINE_WARNING, 14},
    {"vet: ./main.go:10:14: undeclared name: y", LINE_ERROR, 12},
    {"thread 'main' (17649) panicked at src/main.rs:7:14:", LINE_ERROR, 12},
    {"    [javac] /src/Foo.java:3: error: cannot find symbol", LINE_ERROR, 12},
    {"    add_test.go:5: got 3, want 4", LINE_ERROR, 12},

    // Failures of a run that name no place, and the tools' last words.
    {"cc1: all warnings being treated as errors", LINE_ERROR, 12, LINE_PLAIN},
    {"cc1plus: all warnings being treated as errors", LINE_ERROR, 12, LINE_PLAIN},
    {"/bin/sh: 1: cd: can't cd to /x", LINE_ERROR, 12, LINE_PLAIN},
    {"bash: line 1: cd: /x: No such file or directory", LINE_ERROR, 12, LINE_PLAIN},
    {"sh: 1: Syntax error: \"(\" unexpected", LINE_ERROR, 12, LINE_PLAIN},
    {"/bin/sh: 1: ", LINE_PLAIN, -1},
    {"fatal: not a git repository (or any of the parent directories): .git", LINE_ERROR, 12, LINE_PLAIN},
    {"fatally: x", LINE_PLAIN, -1},
    {"SUMMARY: AddressSanitizer: heap-use-after-free /x/freed.c:7 in main", LINE_ERROR, 12, LINE_PLAIN},
    {"SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior u.c:3:5 in", LINE_ERROR, 12},
    {"SUMMARY: 3 tests", LINE_PLAIN, -1},
    // Tests that failed, and runs of tests.
    {"--- FAIL: TestAdd (0.00s)", LINE_ERROR, 12, LINE_PLAIN},
    {"FAIL example.com/gt 0.003s", LINE_ERROR, 12, LINE_PLAIN},
    {"FAIL", LINE_ERROR, 12, LINE_PLAIN},
    {"FAILURE", LINE_PLAIN, -1},
    {"test result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.00s",
     LINE_ERROR, 12, LINE_PLAIN},
    {"test tests::it_fails ... FAILED", LINE_ERROR, 12, LINE_PLAIN},
    {"tests::it_fails --- FAILED", LINE_ERROR, 12, LINE_PLAIN},
    {"a b --- FAILED", LINE_PLAIN, -1},
    {" --- FAILED", LINE_PLAIN, -1},
    {"test tests::it_works ... ok", LINE_PLAIN, -1},
    {"test result: ok. 1 passed; 0 failed", LINE_PLAIN, -1},
    {"[  FAILED  ] Suite.Name (0 ms)", LINE_ERROR, 12, LINE_PLAIN},
    {"[  FAILED  ] 1 test, listed below:", LINE_ERROR, 12, LINE_PLAIN},
    {"[       OK ] Suite.Name (0 ms)", LINE_PLAIN, -1},
    {"make: Target 'all' not remade because of errors.", LINE_MAKE, 9, LINE_PLAIN},
    {"make[1]: Target 'all' not remade because of errors.", LINE_MAKE, 9},
    {"gmake: Target 'all' not remade because of errors.", LINE_MAKE, 9, LINE_PLAIN},

    // Lines the compiler coloured itself go out untouched.
    {"\033[01m\033[Kfoo.c:12:5:\033[m\033[K \033[01;31m\033[Kerror: \033[m\033[Kx", LINE_COLOURED, -1, LINE_ERROR},
    {"   12 |     fill(\033[01;35m\033[Kbuffer\033[m\033[K, 4);", LINE_COLOURED, -1, LINE_PLAIN},
    {"make[1]: \033[1mx", LINE_COLOURED, -1, LINE_MAKE},
    {"foo.c:1: error: \033x", LINE_ERROR, 12},
};

TEST(ClassifyLine, TableOfLines)
{
    for (const classify_case &c : classify_cases) {
        SCOPED_TRACE(c.line);
        line_kind kind = classify_line(c.line);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(kind_colour(&built_in_colours, kind), c.colour);
    }
}

TEST(ClassifyLine, LongLineIsClassifiedWhole)
{
    // A linker line far longer than any fixed buffer still ends in
    // "warning:" text after its second colon.
    std::string line = "foo.o:12: " + std::string(200000, 'x') + " warning: late";
    EXPECT_EQ(classify_line(line.c_str()), LINE_WARNING);
    std::string header = "In file included from " + std::string(100000, 'y') + ".h:3:";
    EXPECT_EQ(classify_line(header.c_str()), LINE_INFO);
    std::string coloured = "foo.o:12: " + std::string(100000, 'z') + "\033[m";
    EXPECT_EQ(classify_line(coloured.c_str()), LINE_COLOURED);
}

TEST(ClassifyLine, LoadedColoursApplyToEveryKind)
{
    const colours_t loaded = {1, 2, 4, 5, 6};
    EXPECT_EQ(kind_colour(&loaded, LINE_INFO), 1);
    EXPECT_EQ(kind_colour(&loaded, LINE_WARNING), 2);
    EXPECT_EQ(kind_colour(&loaded, LINE_ERROR), 4);
    EXPECT_EQ(kind_colour(&loaded, LINE_MAKE), 5);
    EXPECT_EQ(kind_colour(&loaded, LINE_NOTE), 6);
    EXPECT_EQ(kind_colour(&loaded, LINE_PLAIN), -1);
    EXPECT_EQ(kind_colour(&loaded, LINE_COLOURED), -1);
}

TEST(ClassifyLine, AgreesWithThePosixPatterns)
{
    // A row's older kind is only allowed of the patterns: the classifier
    // must give the row's own.
    for (const classify_case &c : classify_cases) {
        EXPECT_EQ(posix_line_kind(c.line), c.posix < 0 ? c.kind : c.posix) << c.line;
        EXPECT_EQ(classify_line(c.line), c.kind) << c.line;
    }

    // Short lines of the characters and words the rules care about reach
    // every corner: empty parts, digit runs, stray brackets, names and
    // words of the other rules in and out of place.
    std::vector<std::string> pieces;
    for (char c : std::string("::::0019[]]mak e\xff\x01warning"))
        pieces.push_back(std::string(1, c));
    for (const char *word : {"warning:", "note:", "  ", "\t", ": error: ", ": fatal error: ", "error: ",
                             ": warning: ", ": cannot find ", ": undefined reference to ", "\033[",
                             "\033", "make", "error", "Error", "Warning", "help", "[E1]", "(12)",
                             "(3,4)", "): ", " : ", "fatal error", " C2065", "--> ", "::: ",
                             "File \"", "\", line ", "Exception", "a.b", "CMake Error",
                             "CMake Warning", "CMake Deprecation Warning", "-- Configuring incomplete, errors occurred!",
                             "FAILED: ", "ninja: build stopped: ", " errors", " warning", " and ",
                             " generated.", "In file included from ", "from ", ",", "04:21:41", "9:5", "24", "60",
                             ":00", "23", ".5", "make: *** ", "make[1]: *** ", "*** ", "] Error ",
                             "Waiting for unfinished jobs....", " LNK1", "Note:", "= note:", "= help:",
                             "Found ", "DeprecationWarning: ", " Warning:", ": note: ", "at ", "    at ", ")",
                             "#0 0x", "[1/2] ", "configure:", " Skipped", " recipe for target '", "' failed",
                             " style:", " information:", "thread '", "' panicked at ", "gmake", "ERROR:",
                             "WARNING:", "==1==", ": multiple definition of ", ": error adding symbols: ", "sh: ",
                             ": not found", ": command not found", "(node:1) ", "Errors while running CTest",
                             "internal compiler error: ", "config.status:", " installing '", " {", ",",
                             "#1 ", " [E1]", "type: ", "WARNING: ", "./s.sh: ", "(1-2)", "(3,4-5)",
                             "(1,2,3,4)", " (7)", "Command line ", "fatal ", "ERROR", "info", "1>", "C:\\",
                             " D9002 : ", " : error : "})
        pieces.push_back(word);
    std::mt19937 random(12345);
    for (int i = 0; i < 300000; i++) {
        std::string line = (i % 3 == 0) ? "make" : "";
        size_t length = random() % 12;
        for (size_t k = 0; k < length; k++)
            line += pieces[random() % pieces.size()];
        ASSERT_TRUE(agrees_with_posix(line.c_str(), classify_line(line.c_str())))
            << line << " is " << classify_line(line.c_str()) << ", the patterns say "
            << posix_line_kind(line.c_str());
    }
}

// Real output of gcc, g++, clang, clang++, ld, make, clang-cl, rustc,
// cargo, gfortran, CMake, ninja, Python, javac, tsc, date, ls, a sanitizer,
// Node, a Rust panic, cppcheck, googletest, pip, a shell, git and cargo test
// on the
// sources in fixtures/diagnostics; beside each log, the kind of each of its
// lines.
TEST(ClassifyLine, EveryLineOfRealOutput)
{
    const std::pair<const char *, line_kind> names[] = {
        {"plain", LINE_PLAIN}, {"info", LINE_INFO}, {"warning", LINE_WARNING}, {"error", LINE_ERROR},
        {"make", LINE_MAKE}, {"note", LINE_NOTE}, {"coloured", LINE_COLOURED},
    };
    for (const char *log : {"gcc", "g++", "clang", "clang++", "ld", "driver", "make", "colour", "clang-cl",
                            "rustc", "cargo", "gfortran", "cmake", "ninja", "python", "javac", "tsc",
                            "times", "runtime", "checks", "failures"}) {
        std::string base = std::string(FIXTURES_DIR) + "/diagnostics/" + log;
        std::ifstream lines(base + ".log"), kinds(base + ".kinds");
        ASSERT_TRUE(lines && kinds) << base;
        std::string line, expected;
        int number = 0;
        while (std::getline(lines, line)) {
            number++;
            SCOPED_TRACE(std::string(log) + ".log:" + std::to_string(number) + ": " + line);
            ASSERT_TRUE(std::getline(kinds, expected));
            size_t tab = expected.find('\t');
            ASSERT_NE(tab, std::string::npos);
            ASSERT_EQ(expected.substr(tab + 1), line);
            int kind = -1;
            for (const auto &n : names)
                if (expected.compare(0, tab, n.first) == 0)
                    kind = n.second;
            ASSERT_NE(kind, -1) << expected;
            EXPECT_EQ(classify_line(line.c_str()), kind);
            EXPECT_TRUE(agrees_with_posix(line.c_str(), (line_kind)kind));
        }
        EXPECT_FALSE(std::getline(kinds, expected)) << base << ".kinds has more lines than the log";
    }
}

const char *const kind_names[] = {"plain", "info", "warning", "error", "make", "note", "coloured"};

// An example line of real output in a document, and the kinds its row
// of the table of colours gives it.
struct documented_line {
    std::string where;   // the document and its line
    std::string line;
    std::vector<line_kind> kinds;
};

// The kinds a row names: its keys, "(none)" for the terminal's own
// colours (or the compiler's, on a line it coloured itself).
std::vector<line_kind> kinds_named(const std::string &text)
{
    static const std::pair<const char *, line_kind> keys[] = {
        {"info", LINE_INFO}, {"warning", LINE_WARNING}, {"error", LINE_ERROR},
        {"make", LINE_MAKE}, {"note", LINE_NOTE},
    };
    std::vector<line_kind> kinds;
    if (text.find("(none)") != std::string::npos) {
        kinds.push_back(LINE_PLAIN);
        kinds.push_back(LINE_COLOURED);
    }
    auto is_letter = [](char c) { return c >= 'a' && c <= 'z'; };
    for (const auto &k : keys) {
        size_t n = strlen(k.first);
        for (size_t at = text.find(k.first); at != std::string::npos; at = text.find(k.first, at + 1))
            if ((at == 0 || !is_letter(text[at - 1])) &&
                (at + n == text.size() || !is_letter(text[at + n]))) {
                kinds.push_back(k.second);
                break;
            }
    }
    return kinds;
}

// Each `text` or ``text with a ` in it`` in cell.
std::vector<std::string> code_spans(const std::string &cell)
{
    std::vector<std::string> spans;
    for (size_t at = cell.find('`'); at != std::string::npos;) {
        size_t ticks = cell[at + 1] == '`' ? 2 : 1;
        size_t end = cell.find(std::string(ticks, '`'), at + ticks + 1);
        if (end == std::string::npos)
            break;
        std::string text = cell.substr(at + ticks, end - at - ticks);
        if (ticks == 2)
            text = text.substr(text[0] == ' ', text.size() - (text[0] == ' ') - (text.back() == ' '));
        spans.push_back(text);
        at = cell.find('`', end + ticks);
    }
    return spans;
}

// README.md's table of colours: each example in a row's last column, of
// the kinds in its first; then those the text under it says keep the
// terminal's colours.
std::vector<documented_line> readme_examples(void)
{
    std::ifstream readme(std::string(SOURCE_DIR) + "/README.md");
    std::vector<documented_line> examples;
    std::string row;
    int number = 0;
    bool in_table = false, plain_ones = false;
    while (std::getline(readme, row)) {
        number++;
        std::string where = "README.md:" + std::to_string(number);
        if (row == "## Colours")
            in_table = true;
        else if (in_table && row.rfind("### ", 0) == 0)
            break;
        if (!in_table)
            continue;
        if (row.rfind("Other lines keep the terminal's own colours", 0) == 0)
            plain_ones = true;
        if (plain_ones) {
            if (row.empty())
                break;
            for (const std::string &text : code_spans(row))
                if (text.find(' ') != std::string::npos)  // a line, not a program's name
                    examples.push_back({where, text, {LINE_PLAIN}});
            continue;
        }
        if (row.rfind("| ", 0) != 0)
            continue;
        std::string keys = row.substr(2, row.find(" | ") - 2);
        for (const std::string &text : code_spans(row.substr(row.rfind(" | ") + 3)))
            examples.push_back({where, text, kinds_named(keys)});
    }
    return examples;
}

// A line of the man page as it reads: its escapes made characters.
std::string unroff(const std::string &text)
{
    static const std::pair<const char *, const char *> escapes[] = {
        {"\\-", "-"}, {"\\(ga", "`"}, {"\\(aq", "'"}, {"\\(lq", "\""}, {"\\(rq", "\""},
        {"\\e", "\\"}, {"\\ ", " "}, {"\\&", ""},
    };
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool done = false;
        for (const auto &e : escapes)
            if (text.compare(i, strlen(e.first), e.first) == 0) {
                out += e.second;
                i += strlen(e.first);
                done = true;
                break;
            }
        if (!done)
            out += text[i++];
    }
    return out;
}

// The quoted arguments of a line of the man page.
std::vector<std::string> quoted_texts(const std::string &request)
{
    std::vector<std::string> texts;
    for (size_t at = request.find('"'); at != std::string::npos;) {
        size_t end = request.find('"', at + 1);
        if (end == std::string::npos)
            break;
        texts.push_back(unroff(request.substr(at + 1, end - at - 1)));
        at = request.find('"', end + 1);
    }
    return texts;
}

// The man page's list of kinds: each example set apart in a tagged
// paragraph (between .nf and .fi), of the kinds in its tag; then those
// the paragraph under it says keep the terminal's colours.
std::vector<documented_line> man_examples(void)
{
    std::ifstream man(std::string(SOURCE_DIR) + "/man/huecap.1");
    std::vector<documented_line> examples;
    std::string row;
    int number = 0;
    bool in_list = false, tag_next = false, set_apart = false, plain_ones = false;
    std::vector<line_kind> kinds;
    while (std::getline(man, row)) {
        number++;
        std::string where = "man/huecap.1:" + std::to_string(number);
        if (row.find("each line gets the colour of the first of these") != std::string::npos)
            in_list = true;
        if (!in_list)
            continue;
        if (row.rfind("Other lines keep the terminal's own colours", 0) == 0) {
            plain_ones = true;
        } else if (plain_ones) {
            if (row == ".PP")
                break;
            for (const std::string &text : quoted_texts(row))
                examples.push_back({where, text, {LINE_PLAIN}});
        } else if (row == ".TP") {
            tag_next = true;
        } else if (tag_next) {
            kinds = kinds_named(row);
            tag_next = false;
        } else if (row == ".nf") {
            set_apart = true;
        } else if (row == ".fi") {
            set_apart = false;
        } else if (set_apart && row.rfind(".B \"", 0) == 0) {
            examples.push_back({where, unroff(row.substr(4, row.size() - 5)), kinds});
        }
    }
    return examples;
}

// Each example of real output in the README's table of colours and the
// man page's list of kinds is of a kind its row names, so that neither
// document says of a line what the rules do not.
TEST(ClassifyLine, DocumentedExamplesAreOfTheirRowsKinds)
{
    const struct {
        std::vector<documented_line> examples;
        size_t least;   // fewer: the document's layout has changed under the reader
    } documents[] = {{readme_examples(), 40}, {man_examples(), 20}};
    for (const auto &d : documents) {
        EXPECT_GE(d.examples.size(), d.least) << (d.examples.empty() ? "" : d.examples[0].where);
        for (const documented_line &e : d.examples) {
            SCOPED_TRACE(e.where + ": " + e.line);
            ASSERT_FALSE(e.kinds.empty()) << "a row that names no kind";
            line_kind kind = classify_line(e.line.c_str());
            EXPECT_NE(std::find(e.kinds.begin(), e.kinds.end(), kind), e.kinds.end()) << "is " << kind_names[kind];
        }
    }
}

// The lines of the logs of real output, tabs made blanks as the replay
// makes them.
std::vector<std::string> fixture_lines(void)
{
    std::vector<std::string> lines;
    std::string folder = std::string(FIXTURES_DIR) + "/diagnostics";
    DIR *d = opendir(folder.c_str());
    for (dirent *e; d && (e = readdir(d)) != nullptr;) {
        std::string name = e->d_name;
        if (name.size() < 6 || name.compare(name.size() - 6, 6, ".kinds") != 0)
            continue;
        std::ifstream kinds(folder + "/" + name);
        std::string line;
        while (std::getline(kinds, line)) {
            line = line.substr(line.find('\t') + 1);
            for (char &c : line)
                if (c == '\t')
                    c = ' ';
            lines.push_back(line);
        }
    }
    if (d)
        closedir(d);
    return lines;
}

bool is_message(line_kind kind)
{
    return kind == LINE_ERROR || kind == LINE_WARNING || kind == LINE_NOTE;
}

// Whether a message line names a place: by the file-line pattern of
// posix_kinds.h (times of day aside) when it is not indented, or its first word
// FILE:LINE: when it is (go test's), frames of stack traces aside;
// FILE(LINE):; or rustc's pointer.
bool names_a_place(const std::string &line)
{
    static regex_t paren, pointer, word;
    static bool compiled =
        regcomp(&paren, "^[^ (][^(]*\\([0-9]+(,[0-9]+)?\\) ?:", REG_EXTENDED | REG_NOSUB) == 0 &&
        regcomp(&pointer, "^[ \t]*(-->|:::) [^ ].*:[0-9]+$", REG_EXTENDED | REG_NOSUB) == 0 &&
        regcomp(&word, "^[ \t]+[^ \t:]+:[0-9]+:", REG_EXTENDED | REG_NOSUB) == 0;
    if (!compiled)
        abort();
    std::string timeless = without_times(line.c_str());
    bool indented = line[0] == ' ' || line[0] == '\t';
    return (posix_line_kind(timeless.c_str()) == LINE_ERROR &&
            (!indented || regexec(&word, line.c_str(), 0, nullptr, 0) == 0)) ||
           regexec(&paren, line.c_str(), 0, nullptr, 0) == 0 ||
           regexec(&pointer, line.c_str(), 0, nullptr, 0) == 0;
}

// The kind says that a line is a message with a location exactly when the
// location finder finds one, and at the same place; every file-line
// message of the tables and of real output has one, and for real output
// it names a file that is there.
TEST(ClassifyLine, MessagesAreLocatedWhereTheyPoint)
{
    std::vector<std::pair<std::string, bool>> lines;   // the line, and whether it is real output
    for (const classify_case &c : classify_cases)
        lines.push_back({c.line, false});
    for (const auto &examples : {readme_examples(), man_examples()})
        for (const documented_line &e : examples)
            lines.push_back({e.line, false});
    ASSERT_GT(lines.size(), sizeof classify_cases / sizeof classify_cases[0] + 20);
    for (const std::string &line : fixture_lines())
        lines.push_back({line, true});
    std::string diagnostics = std::string(FIXTURES_DIR) + "/diagnostics";
    for (const auto &l : lines) {
        const std::string &line = l.first;
        SCOPED_TRACE(line);
        line_reading r = read_line_built_in(line.c_str());
        message_place place;
        bool found = find_location(line.data(), line.size(), &place);
        bool message = is_message(r.kind) && !r.summary;
        EXPECT_EQ(r.located, message && found);
        if (message && names_a_place(line)) {
            EXPECT_TRUE(r.located);
        }
        if (!r.located)
            continue;
        EXPECT_EQ(r.place.file, place.file);
        EXPECT_EQ(r.place.file_length, place.file_length);
        EXPECT_EQ(r.place.span, place.span);
        EXPECT_EQ(r.place.span_length, place.span_length);
        EXPECT_EQ(r.place.line, place.line);
        EXPECT_EQ(r.place.column, place.column);
        std::string file = line.substr(place.file, place.file_length);
        EXPECT_EQ(line.compare(place.span, place.file_length, file), 0);
        if (!l.second || file.rfind("/usr/", 0) == 0)
            continue;
        // Captured in another checkout, or in a folder of its own here.
        size_t fixtures = file.find("/tests/fixtures/");
        std::vector<std::string> tried;
        if (fixtures != std::string::npos)
            tried.push_back(std::string(FIXTURES_DIR) + file.substr(fixtures + 15));
        for (const char *sub : {"", "/sub", "/crate", "/tested", "/ts", "/gtest", "/java", "/ninja"})
            tried.push_back(diagnostics + sub + "/" + file);
        bool there = false;
        struct stat st;
        for (const std::string &path : tried)
            there |= stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        EXPECT_TRUE(there) << file;
    }
}

}  // namespace
