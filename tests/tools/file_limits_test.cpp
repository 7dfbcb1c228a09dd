// Files the tools read whole are refused when they are too large or are no
// regular files, with the file and the limit named, before anything is read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tool_runner.h"

namespace {

using tooltest::runTool;
namespace fs = std::filesystem;

struct LimitCase {
    const char* file;   // made in the work folder; sparse, so no disk is used
    uintmax_t size;
    const char* args;   // the tool's arguments, FILE standing for the file
    const char* message;
};

TEST(ToolFileLimits, RefuseLargeFilesAndDevicesWithAClearMessage) {
    const fs::path folder = tooltest::processFolder("file_limits");
    fs::create_directories(folder);
    const LimitCase cases[] = {
        {"big.script", (16u << 20) + 1, "script FILE",
         "lumindra-tools script: 'big.script' is larger than 16 MiB, the limit for a script file"},
        {"big.png", (256u << 20) + 1, "decode FILE",
         "lumindra-tools decode: 'big.png' is larger than 256 MiB, the limit for an image file"},
        {"big.input", (16u << 20) + 1, "run --input FILE .",
         "lumindra-tools run: 'big.input' is larger than 16 MiB, the limit for an input file"},
        {nullptr, 0, "script /dev/zero", "lumindra-tools script: cannot read '/dev/zero'"},
        {nullptr, 0, "run --input /dev/zero .", "lumindra-tools run: cannot read '/dev/zero'"},
    };
    fs::create_directories(folder / "data");
    for (const LimitCase& c : cases) {
        std::string args = c.args;
        if (c.file != nullptr) {
            { std::ofstream(folder / c.file); }
            fs::resize_file(folder / c.file, c.size);
            args.replace(args.find("FILE"), 4, c.file);
        }
        const tooltest::ToolResult result = runTool(folder, args);
        EXPECT_EQ(result.status, 2) << args;
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.message) << args;
    }
    fs::remove_all(folder);
}

}  // namespace
