// The game's process entry.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ksystem.h"
#include "engine/platform/system.h"
#include "game/startup.h"

// Every argument is one command-line word. "--frames N" (a developer's option for
// runs without a display) ends the game after N frames.
int main(int argc, char** argv) {
    KSystem::initialize();
    // A developer who starts the game from a terminal sees its log there too.
    if (platform::stderrIsTerminal()) KSystem::setDebugOutput(true);
    platform::installQuitSignalHandlers();

    std::vector<std::string> words;
    int64_t frameLimit = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frameLimit = std::strtoll(argv[++i], nullptr, 10);
            continue;
        }
        words.emplace_back(argv[i]);
    }
    return runEntry(words, frameLimit);
}
