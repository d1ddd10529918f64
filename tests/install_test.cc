// The installed huecap, as a package would lay it out.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support.h"

namespace {

// Checks what a user gets from an install, a Debian package and the manual page. Before each
// Installed test the fixture installs the build into a prefix in a temporary folder, and a failed
// install ends that test before its body runs. The package test has CPack build its own archive,
// and the manual tests read the page from the source tree, so neither needs the fixture.
struct Installed : testing::Test {
    temp_dir dir;
    std::string prefix = dir / "prefix";
    void SetUp() override
    {
        run_result r = run_program({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
};

TEST_F(Installed, LaysOutItsFiles)
{
    for (const char *file : {"bin/huecap", "share/man/man1/huecap.1", "share/doc/huecap/huecap.cfg",
                             "share/bash-completion/completions/huecap"})
        EXPECT_TRUE(file_exists(prefix + "/" + file)) << file;
}

TEST_F(Installed, FindsItsSystemProfile)
{
    // mkdir makes one level only: share is there because the install put the manual below it.
    mkdir((prefix + "/share/huecap").c_str(), 0755);
    write_file(prefix + "/share/huecap/huecap.cfg", "[colours]\nerror = green\n");
    write_file(dir / "log", "a.c:1: error: e\n");
    mkdir((dir / "home").c_str(), 0755);
    env_changes env = {"HOME=" + dir / "home", "DJDIR", "TERM=xterm"};

    // By its path, on PATH, and through a link elsewhere: the folder is
    // the one it is installed in, whether the system tells it or the name
    // it was started by does.
    mkdir((dir / "links").c_str(), 0755);
    symlink((prefix + "/bin/huecap").c_str(), (dir / "links/huecap").c_str());
    const struct {
        std::string name, path;
    } starts[] = {
        {prefix + "/bin/huecap", "/usr/bin:/bin"},
        {"huecap", prefix + "/bin:/usr/bin:/bin"},
        {"huecap", dir / "links" + ":/usr/bin:/bin"},
    };
    for (const auto &start : starts) {
        SCOPED_TRACE(start.name + " " + start.path);
        // A fresh copy for each start, so that one PATH does not pile up on the next.
        env_changes with_path = env;
        with_path.push_back("PATH=" + start.path);
        // The name becomes the shell's $0, and exec looks it up on PATH only if it holds no slash.
        run_result r = run_program({"sh", "-c", "exec \"$0\" -d cat log", start.name}, with_path, dir.path);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.find("Using configuration file '" + prefix + "/share/huecap/huecap.cfg'\n"), 0u)
            << r.out;
        // The newlines on both sides leave no room for an escape sequence: the line passes
        // uncoloured here.
        EXPECT_NE(r.out.find("\na.c:1: error: e\n"), std::string::npos) << r.out;
    }

    // 32 is green, which the profile written above sets for errors. The terminal turns \n into
    // \r\n.
    run_result shown = run_in_terminal({prefix + "/bin/huecap", "cat", "log"}, env, dir.path);
    EXPECT_EQ(shown.out, "\033[32ma.c:1: error: e\033[0m\r\n");
}

TEST(Package, DebHoldsTheInstalledFiles)
{
    temp_dir dir;
    run_result r = run_program({CPACK_COMMAND, "-G", "DEB", "-B", dir.path}, {}, BUILD_DIR);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The shell is there to expand *.deb. With no package the pattern stays as it is, and dpkg-deb
    // fails.
    run_result listing = run_program({"sh", "-c", "dpkg-deb -c \"$0\"/*.deb", dir.path});
    ASSERT_EQ(listing.status, 0) << listing.err;
    for (const char *file : {"./usr/bin/huecap", "./usr/share/man/man1/huecap.1",
                             "./usr/share/doc/huecap/huecap.cfg",
                             "./usr/share/bash-completion/completions/huecap"})
        EXPECT_NE(listing.out.find(file), std::string::npos) << file << "\n" << listing.out;
}

TEST(ManPage, RendersWithoutWarnings)
{
    if (!have("man"))
        GTEST_SKIP() << "man is not installed";
    run_result r = run_program({"man", "--warnings", "-l", SOURCE_DIR "/man/huecap.1"},
                               {"MANWIDTH=80", "MANPAGER=cat", "PAGER=cat"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    for (const char *heading : {"SYNOPSIS", "OPTIONS", "CONFIGURATION", "COLOUR NAMES", "ENVIRONMENT",
                                "SIGNALS", "EXIT STATUS", "EXAMPLES"})
        EXPECT_NE(r.out.find(heading), std::string::npos) << heading;
}

TEST(ManPage, NamesTheVersionBuilt)
{
    std::string page = read_file(SOURCE_DIR "/man/huecap.1");
    std::string title = page.substr(0, page.find('\n'));
    // The closing quote keeps a version 1.2 from matching a title with 1.20.
    EXPECT_NE(title.find(std::string("\"huecap ") + HUECAP_VERSION + "\""), std::string::npos) << title;
}

}  // namespace
