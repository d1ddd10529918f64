// The bash completion, as bash-completion loads it for a user.
#include <gtest/gtest.h>

#include <string>

#include "support.h"

namespace {

TEST(Completion, CompilerNameThenTheCompilersOwnArguments)
{
    const char *library = "/usr/share/bash-completion/bash_completion";
    if (!file_exists(library))
        GTEST_SKIP() << "bash-completion is not installed";
    // Completes the last word of the words given, as bash would on Tab.
    const std::string script =
        "source \"$0\"; source \"$1\"; shift\n"
        "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); COMP_LINE=\"$*\"; COMP_POINT=${#COMP_LINE}\n"
        "_huecap; printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    auto offered = [&](std::vector<std::string> words) {
        std::vector<std::string> argv = {"bash", "-c", script, library, SOURCE_DIR "/completion/huecap"};
        argv.insert(argv.end(), words.begin(), words.end());
        return "\n" + run_program(argv).out;
    };
    EXPECT_NE(offered({"huecap", "gc"}).find("\ngcc\n"), std::string::npos);
    EXPECT_NE(offered({"huecap", "gcc", "-fsyntax-o"}).find("\n-fsyntax-only\n"), std::string::npos);
    // huecap's own options stand before the compiler.
    EXPECT_NE(offered({"huecap", "-d", "gcc", "-fsyntax-o"}).find("\n-fsyntax-only\n"), std::string::npos);
}

}  // namespace
