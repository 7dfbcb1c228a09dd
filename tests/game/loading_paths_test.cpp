// The game and the tools load a game through the same stages: the sample game
// loaded by the game's own frames and by loadWorld (what `check` runs) ends up
// with the same scenes, the same start scene and the same resources requested.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_builtins.h"
#include "game/hogame.h"
#include "game/startup.h"
#include "checked_world.h"
#include "game_folder_test.h"
#include "scene/scene_loader.h"
#include "scene/world.h"
#include "script/startup_names.h"

namespace {

const std::filesystem::path kDemo = std::filesystem::path(LUMINDRA_TEST_DATA) / "../../demo";

struct LoadOutcome {
    std::vector<std::string> scenes;
    std::vector<std::string> resources;  // referenced when the game starts
    std::string startScene;
};

// What a world that has just finished loading holds; then its first logic steps
// carry out the goto to the start scene.
LoadOutcome outcomeOf(HoWorld& world) {
    LoadOutcome outcome;
    for (const HoScene* scene : world.scenes()) outcome.scenes.push_back(scene->name->name);
    for (const HoResource* r = world.resources().first(); r != nullptr; r = r->next) {
        if (r->references > 0) outcome.resources.push_back(r->name);
    }
    const HoWorldFlow& flow = world.flow();
    for (int i = 0; i < 10 && (flow.playScene() == nullptr || flow.switchPending()); ++i) {
        world.step();
    }
    if (flow.playScene() != nullptr) outcome.startScene = flow.playScene()->name->name;
    return outcome;
}

class LoadingPathsTest : public GameFolderTest {
protected:
    void SetUp() override {
        registerStartupNames();
        enterGameFolder(kDemo);
    }
};

TEST_F(LoadingPathsTest, GameAndCheckLoadTheSampleGameAlike) {
    HoGame settings;
    HoWorld checked;
    HoLoadReport report;
    ASSERT_TRUE(loadAsCheckDoes(checked, settings, &report));
    const LoadOutcome byCheck = outcomeOf(checked);

    HoGame game;
    struct Played {
        HoGame* game;
        LoadOutcome outcome;
        bool loaded = false;
    } played{&game, {}, false};
    game.languageCode = settings.languageCode;
    game.fixedFrameTime = HoWorld::kStepMs;
    game.frameLimit = 5000;
    game.frameHookUser = &played;
    game.frameHook = [](int64_t, void* user) {
        auto* played = static_cast<Played*>(user);
        HoGame& game = *played->game;
        if (played->loaded || !game.world || !game.world->startup().playing()) return;
        played->outcome = outcomeOf(*game.world);
        played->loaded = true;
        game.window->requestQuit();
    };
    game.run();
    ASSERT_TRUE(played.loaded);

    EXPECT_GT(byCheck.scenes.size(), 3u);
    EXPECT_FALSE(byCheck.resources.empty());
    EXPECT_FALSE(byCheck.startScene.empty());
    EXPECT_EQ(played.outcome.scenes, byCheck.scenes);
    EXPECT_EQ(played.outcome.startScene, byCheck.startScene);
    EXPECT_EQ(played.outcome.resources, byCheck.resources);
}

}  // namespace
