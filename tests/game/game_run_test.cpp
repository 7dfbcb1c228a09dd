// The game executable starts up, runs its loop without a display and exits cleanly.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

TEST(GameRun, StartsRunsAndWritesItsLogToThePlayerFolder) {
    const fs::path home = fs::path(LUMINDRA_TEST_WORK) / ("game_run_" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    const std::string command = "HOME='" + home.string() + "' XDG_DATA_HOME='" + home.string() +
                                "/share' '" LUMINDRA_GAME_EXE "' -streaming --frames 20 2>/dev/null";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);

    // The build's default edition is the survey build; -streaming adds its part.
    const fs::path user = home / "share/Quorvex/Lumindra - Veilspire - Streaming - Survey";
    std::ifstream log(user / "log.txt");
    ASSERT_TRUE(log.good()) << "no log in " << user;
    std::stringstream text;
    text << log.rdbuf();
    for (const char* line : {": System: running on ", ": System: data path is ",
                             ": Resource: missing archive '", ": setMaxFrameRate: ok"}) {
        EXPECT_NE(text.str().find(line), std::string::npos) << line;
    }
    fs::remove_all(home);
}
