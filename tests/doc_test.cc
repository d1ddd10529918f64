// The README's picture: browsers show an SVG only when it is well-formed XML.
#include <gtest/gtest.h>

#include <string>

#include "support.h"

namespace {

bool have(const std::string &program)
{
    return run_program({"sh", "-c", "command -v \"$0\"", program}).status == 0;
}

TEST(Picture, CommittedAndRemadeBothParse)
{
    if (!have("xmllint"))
        GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    EXPECT_EQ(run_program({"xmllint", "--noout", SOURCE_DIR "/doc/demo.svg"}).status, 0);

    if (!have("script") || !have("gcc"))
        GTEST_SKIP() << "script and gcc make the picture";
    temp_dir dir;
    run_result made = run_program({"bash", SOURCE_DIR "/doc/screenshot.sh", BUILD_DIR, dir / "demo.svg"});
    ASSERT_EQ(made.status, 0) << made.err;
    run_result parsed = run_program({"xmllint", "--noout", dir / "demo.svg"});
    EXPECT_EQ(parsed.status, 0) << parsed.err;
    // The run's links are drawn, not dropped with the escapes around them.
    EXPECT_NE(read_file(dir / "demo.svg").find("text-decoration=\"underline\""), std::string::npos);
}

}  // namespace
