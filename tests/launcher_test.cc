// huecap as the compiler launcher of real builds.
#include <gtest/gtest.h>

#include <string>

#include "support.h"

namespace {

const char *const warning_source = "int f(void)\n{\n    int unused;\n    return 0;\n}\n";
const char *const error_source = "int g(void)\n{\n    return 0\n}\n";

TEST(Launcher, CMakeAndNinjaKeepColoursAndStopAtTheError)
{
    if (run_program({"sh", "-c", "command -v ninja"}).status != 0)
        GTEST_SKIP() << "ninja is not installed";
    temp_dir dir;
    write_file(dir / "CMakeLists.txt",
               "cmake_minimum_required(VERSION 3.20)\nproject(t C)\n"
               "add_compile_options(-Wall)\nadd_executable(t main.c warn.c bad.c)\n");
    write_file(dir / "main.c", "int main(void) { return 0; }\n");
    write_file(dir / "warn.c", warning_source);
    write_file(dir / "bad.c", error_source);
    env_changes env = {"TMPDIR=" + dir.path, "HOME=" + dir.path, "DJDIR=" + dir / "dj"};
    run_result configured = run_program({CMAKE_COMMAND, "-S", dir.path, "-B", dir / "b", "-G", "Ninja",
                                         std::string("-DCMAKE_C_COMPILER_LAUNCHER=") + huecap_exe},
                                        env);
    ASSERT_EQ(configured.status, 0) << configured.out << configured.err;

    env.push_back("CLICOLOR_FORCE=1");
    // All three compiles start at once; the failed one must stop the link.
    run_result r = run_program({"ninja", "-C", dir / "b", "-j", "8"}, env);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out.find("Linking"), std::string::npos) << r.out;
    EXPECT_FALSE(file_exists(dir / "b/t"));
    EXPECT_NE(r.out.find("\033[93m"), std::string::npos) << r.out;  // the unused variable
    EXPECT_NE(r.out.find("\033[91m"), std::string::npos) << r.out;  // the missing semicolon
    EXPECT_NE(r.out.find("FAILED"), std::string::npos) << r.out;
}

TEST(Launcher, MakeWithHuecapAsCc)
{
    temp_dir dir;
    write_file(dir / "Makefile", "all: warn.o bad.o\n");
    write_file(dir / "warn.c", warning_source);
    write_file(dir / "bad.c", error_source);
    run_result r = run_program({"make", "-k", std::string("CC=") + huecap_exe + " gcc", "CFLAGS=-Wall"},
                               {"TMPDIR=" + dir.path, "HOME=" + dir.path, "DJDIR=" + dir / "dj"},
                               dir.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("warning: unused variable"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("error: expected"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\033["), std::string::npos) << "colour in a pipe";
    EXPECT_TRUE(file_exists(dir / "warn.o"));
}

}  // namespace
