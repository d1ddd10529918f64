// huecap as the compiler launcher of real builds.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support.h"

namespace {

// Runs CMake with Ninja, CMake with ccache, and plain make on tiny C sources, with huecap started
// in front of the compiler each time. Each test writes its project into a temporary folder, builds
// it there and then looks at the exit status, the captured output and, in two of them, the files
// left behind. The two sources below are shared: one compiles with a warning, the other does not
// compile.
const char *const warning_source = "int f(void)\n{\n    int unused;\n    return 0;\n}\n";
const char *const error_source = "int g(void)\n{\n    return 0\n}\n";

TEST(Launcher, CMakeAndNinjaKeepColoursAndStopAtTheError)
{
    if (!have("ninja"))
        GTEST_SKIP() << "ninja is not installed";
    // Blanks in the project's folder and in the compiler's path reach the
    // compiler inside single arguments.
    temp_dir top;
    std::string project = top / "My Project", tools = top / "my tools";
    mkdir(project.c_str(), 0755);
    mkdir(tools.c_str(), 0755);
    // The link gives the compiler a path with a blank in it, as /usr/bin/gcc has none.
    symlink("/usr/bin/gcc", (tools + "/cc").c_str());
    write_file(project + "/CMakeLists.txt",
               "cmake_minimum_required(VERSION 3.20)\nproject(t C)\n"
               "add_compile_options(-Wall)\nadd_executable(t main.c warn.c bad.c)\n");
    write_file(project + "/main.c", "int main(void) { return 0; }\n");
    write_file(project + "/warn.c", warning_source);
    write_file(project + "/bad.c", error_source);
    env_changes env = kept_in(top);
    std::string build = project + "/b";
    run_result configured = run_program({CMAKE_COMMAND, "-S", project, "-B", build, "-G", "Ninja",
                                         "-DCMAKE_C_COMPILER=" + tools + "/cc",
                                         std::string("-DCMAKE_C_COMPILER_LAUNCHER=") + huecap_exe},
                                        env);
    ASSERT_EQ(configured.status, 0) << configured.out << configured.err;

    // Ninja strips escape sequences from its commands' output when it writes to no terminal,
    // unless this is set.
    env.push_back("CLICOLOR_FORCE=1");
    // All three compiles start at once; the failed one must stop the link.
    run_result r = run_program({"ninja", "-C", build, "-j", "8"}, env);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out.find("Linking"), std::string::npos) << r.out;
    // A path split at its blank would have gcc look for a file named by one half.
    EXPECT_EQ(r.out.find("No such file"), std::string::npos) << r.out;
    EXPECT_TRUE(file_exists(build + "/CMakeFiles/t.dir/warn.c.o"));
    EXPECT_FALSE(file_exists(build + "/t"));
    EXPECT_NE(r.out.find("\033[93m"), std::string::npos) << r.out;  // the unused variable
    EXPECT_NE(r.out.find("\033[91m"), std::string::npos) << r.out;  // the missing semicolon
    EXPECT_NE(r.out.find("FAILED"), std::string::npos) << r.out;
}

TEST(Launcher, InFrontOfCcacheAsCMakesLauncherList)
{
    if (!have("ninja") || !have("ccache"))
        GTEST_SKIP() << "ninja or ccache is not installed";
    temp_dir dir;
    write_file(dir / "CMakeLists.txt", "cmake_minimum_required(VERSION 3.20)\nproject(t C)\n"
                                       "add_compile_options(-Wall)\nadd_library(t warn.c)\n");
    write_file(dir / "warn.c", warning_source);
    // With a cache folder of its own, the test can expect an exact count of hits below.
    env_changes env = kept_in(dir, {"CCACHE_DIR=" + dir / "cache", "CCACHE_NOHASHDIR=1", "CLICOLOR_FORCE=1"});
    run_result configured =
        run_program({CMAKE_COMMAND, "-S", dir.path, "-B", dir / "b", "-G", "Ninja",
                     std::string("-DCMAKE_C_COMPILER_LAUNCHER=") + huecap_exe + ";ccache"},
                    env);
    ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
    // The second build comes from ccache's cache, its warning coloured all the same.
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass);
        // Without the clean, the second pass would find the object up to date, compile nothing and
        // print no warning.
        run_program({"ninja", "-C", dir / "b", "-t", "clean"}, env);
        run_result r = run_program({"ninja", "-C", dir / "b"}, env);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("\033[93m"), std::string::npos) << r.out;
    }
    run_result stats = run_program({"ccache", "--print-stats"}, env);
    // Pass 0 fills the cache and pass 1 hits it, which makes 1. The tab and newline keep 10 or 11
    // from matching.
    EXPECT_NE(stats.out.find("direct_cache_hit\t1\n"), std::string::npos) << stats.out;
}

TEST(Launcher, MakeWithHuecapAsCc)
{
    temp_dir dir;
    write_file(dir / "Makefile", "all: warn.o bad.o\n");
    write_file(dir / "warn.c", warning_source);
    write_file(dir / "bad.c", error_source);
    // The Makefile has no recipes: make's built-in rule for .o files puts CC in unquoted, so its
    // two words become program and first argument. With -k, one failed object does not keep the
    // other from being built.
    run_result r = run_program({"make", "-k", std::string("CC=") + huecap_exe + " gcc", "CFLAGS=-Wall"},
                               kept_in(dir), dir.path);
    // GNU make exits with 2 when a target failed, also under -k.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("warning: unused variable"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("error: expected"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\033["), std::string::npos) << "colour in a pipe";
    EXPECT_TRUE(file_exists(dir / "warn.o"));
}

}  // namespace
