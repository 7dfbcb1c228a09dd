// Running lumindra-tools from a test: the exit status and what it printed.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "test_files.h"

namespace tooltest {

namespace fs = std::filesystem;

struct ToolResult {
    int status = -1;
    std::string out;
    std::string err;
};

inline constexpr auto& readAll = testfiles::readBytes;
inline constexpr auto& writeAll = testfiles::writeBytes;

// A work folder of this process: CTest runs the tests of a suite in parallel
// processes, so each needs its own.
inline fs::path processFolder(const std::string& name) {
    return fs::path(LUMINDRA_TEST_WORK) / (name + "_" + std::to_string(getpid()));
}

// Runs `lumindra-tools ARGS` in `folder`; its output is caught in files of this
// process's own folder, so a folder of the source tree stays untouched.
inline ToolResult runTool(const fs::path& folder, const std::string& args) {
    const fs::path capture = processFolder("tool_output");
    fs::create_directories(capture);
    const fs::path out = capture / "stdout", err = capture / "stderr";
    const std::string command = "cd '" + folder.string() + "' && '" LUMINDRA_TOOLS_EXE "' " +
                                args + " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int raw = std::system(command.c_str());
    ToolResult result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readAll(out), readAll(err)};
    fs::remove(out);
    fs::remove(err);
    return result;
}

}  // namespace tooltest
