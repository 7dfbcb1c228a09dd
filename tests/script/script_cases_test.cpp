// Script behaviour as small programs: each tests/script/cases/NAME.script runs
// through `lumindra-tools script` and its output must equal NAME.expected.
// A first line "; ticks N" runs N logic ticks after the game start.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/tool_runner.h"

namespace fs = std::filesystem;

namespace {

// Every case path hangs off this folder, and the tool is run from inside it, so names such as
// "_scripts" in the command resolve here.
const fs::path kCases = fs::path(LUMINDRA_TEST_DATA).parent_path() / "script/cases";

using tooltest::readAll;

// Only files ending in .script become cases, so a lone .expected file is never run; sorting keeps
// the test order and names the same on every run.
std::vector<std::string> caseNames() {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(kCases)) {
        if (entry.path().extension() == ".script") names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// sscanf must match "; ticks " at the very start of the text, so a script whose first line lacks
// it keeps ticks at 0; "; ticks 5" gives 5.
int ticksOf(const std::string& script) {
    int ticks = 0;
    std::sscanf(script.c_str(), "; ticks %d", &ticks);
    return ticks;
}

class ScriptCase : public testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(ScriptCase, PrintsWhatIsExpected) {
    const fs::path script = kCases / (GetParam() + ".script");
    const fs::path expected = kCases / (GetParam() + ".expected");
    ASSERT_TRUE(fs::exists(expected)) << "missing " << expected;
    // The process id and case name keep the output file apart from any other test process running
    // the same case.
    const fs::path out = fs::temp_directory_path() /
                         ("lumindra_case_" + std::to_string(getpid()) + "_" + GetParam());
    // Stderr goes into the same file as stdout, so error messages are part of what must match the
    // expected text.
    const std::string command = "cd '" + kCases.string() + "' && '" LUMINDRA_TOOLS_EXE
                                "' script --scripts _scripts --ticks " +
                                std::to_string(ticksOf(readAll(script))) + " '" +
                                script.string() + "' >'" + out.string() + "' 2>&1";
    const int raw = std::system(command.c_str());
    // The output is read before the file is removed, and it is compared before the exit checks so
    // a mismatch is still reported if the tool died.
    const std::string output = readAll(out);
    fs::remove(out);
    const std::string wanted = readAll(expected);
    EXPECT_EQ(output, wanted);
    ASSERT_TRUE(WIFEXITED(raw));
    // The exit status rule: 1 when the expected text contains "ERROR" anywhere, otherwise 0.
    const bool hasErrors = wanted.find("ERROR") != std::string::npos;
    EXPECT_EQ(WEXITSTATUS(raw), hasErrors ? 1 : 0);
}

// Each case name becomes the test name, so case names must use only letters, digits and
// underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Cases, ScriptCase, testing::ValuesIn(caseNames()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });
