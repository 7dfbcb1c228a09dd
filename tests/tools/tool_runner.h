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

#if defined(__SANITIZE_ADDRESS__)
#define TOOLTEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOOLTEST_ADDRESS_SANITIZER 1
#endif
#endif

// A launcher under which an allocation of more than about 256 MiB ends the tool:
// the sanitizer's allocation cap, or an address-space limit without a sanitizer
// (whose shadow memory would not fit one).
#ifdef TOOLTEST_ADDRESS_SANITIZER
inline const std::string kSmallMemory =
    "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}max_allocation_size_mb=256 ";
#else
inline const std::string kSmallMemory = "ulimit -v 1048576 && ";
#endif

// Runs `lumindra-tools ARGS` in `folder`; its output is caught in files of this
// process's own folder, so a folder of the source tree stays untouched.
// `launcher` is shell text put before the tool's name (variables, a ulimit).
inline ToolResult runTool(const fs::path& folder, const std::string& args,
                          const std::string& launcher = "") {
    const fs::path capture = processFolder("tool_output");
    fs::create_directories(capture);
    const fs::path out = capture / "stdout", err = capture / "stderr";
    // Each run has a player folder of its own, empty, so that no run sees the
    // options or saved games of another, or of the machine's player.
    const fs::path data = processFolder("player_data");
    fs::remove_all(data);
    const std::string command = "cd '" + folder.string() + "' && " + launcher +
                                "XDG_DATA_HOME='" + data.string() + "' '" LUMINDRA_TOOLS_EXE "' " +
                                args + " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int raw = std::system(command.c_str());
    ToolResult result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readAll(out), readAll(err)};
    fs::remove(out);
    fs::remove(err);
    return result;
}

}  // namespace tooltest
