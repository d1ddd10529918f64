#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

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
    {"make[1]: *** [foo.o] Segmentation fault", LINE_ERROR, 12, LINE_MAKE},
    {"make: *** [foo.o] Error 1 x", LINE_ERROR, 12, LINE_PLAIN},
    {"make: *** [foo.o] Error ", LINE_ERROR, 12, LINE_PLAIN},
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
    // words of the newer kinds in and out of place.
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
                             "#1 ", " [E1]", "type: ", "WARNING: ", "./s.sh: "})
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
// Node, a Rust panic, cppcheck, googletest and pip on the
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
                            "times", "runtime", "checks"}) {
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

}  // namespace
