// The game layer's built-ins: the edition and build values scripts see, with and
// without a game object, and the forced full-screen hook at the game start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ksystem.h"
#include "game/game_builtins.h"
#include "game/hogame.h"
#include "scene/world.h"
#include "script/compiler.h"
#include "script/parser.h"
#include "script/startup_names.h"
#include "script/symbol.h"
#include "script/value.h"

namespace {

// A world with the game's built-ins of `game` (none: a tool's), collecting what
// its scripts print.
class GameScripts {
public:
    explicit GameScripts(HoGame* game) {
        world.initializeScripts();
        installed = installGameBuiltins(world.runtime(), game);
        world.setScriptOutput(
            [](const std::string& line, bool, void* lines) {
                static_cast<std::vector<std::string>*>(lines)->push_back(line);
            },
            &lines);
    }

    // The global variable `name` as print shows it; "?" when it is missing.
    std::string shown(const char* name) {
        const HoValue* value = findVariable(world.runtime()->globalScript.get(), HO_KIND_PLAIN,
                                            intern(name), nullptr, nullptr, false);
        if (value == nullptr) return "?";
        std::string text;
        printValue(value, text);
        return text;
    }

    // Compiles `text` as the root scene's script and starts the game.
    void start(const std::string& text) {
        HoScriptRuntime* runtime = world.runtime();
        runtime->addSource(intern("common_all"), "");
        runtime->addSource(intern("common_all_post"), "");
        HoScript* global = world.rootScene()->script;
        compileSceneScript(global, runtime->addSource(intern("game"), text));
        checkScript(global);
        runInitBodies(global);
        startGame(runtime, {global});
    }

    HoWorld world;
    bool installed = false;
    std::vector<std::string> lines;
};

TEST(GameBuiltins, ScriptsSeeTheEditionOfTheGameObject) {
    HoGame game;
    game.ceEdition = true;
    game.surveyEdition = false;
    game.portalEdition = true;
    game.streaming = true;
    game.languageCode = "de";
    GameScripts scripts(&game);
    ASSERT_TRUE(scripts.installed);
    const std::pair<const char*, std::string> cases[] = {
        {"WIN", "1"},
        {"CE", "1"},
        {"SE", "0"},
        {"SURVEY", "0"},
        {"PORTAL", "1"},
        {"BUILD", "Survey Streaming"},
        {"LANGUAGE", "de"},
        {"Game_path", KSystem::dataPath()},
        {"BUILD_GAME_NAME", "Veilspire"},
        {"Max_profiles", "5"},
        {"Screen_width", "0"},  // the window's, and none is open
    };
    for (const auto& [name, text] : cases) EXPECT_EQ(scripts.shown(name), text) << name;
}

TEST(GameBuiltins, WithoutAGameScriptsSeeTheStandardEdition) {
    GameScripts scripts(nullptr);
    ASSERT_TRUE(scripts.installed);
    const std::pair<const char*, std::string> cases[] = {
        {"CE", "0"},
        {"SE", "1"},
        {"BUILD", "Survey"},
        {"LANGUAGE", ""},
        {"Game_path", ""},
        {"Screen_width", "1280"},
        {"Actual_screen_height", "768"},
        {"BUILD_DEVELOPER_NAME", "Quorvex"},
    };
    for (const auto& [name, text] : cases) EXPECT_EQ(scripts.shown(name), text) << name;
    EXPECT_EQ(scripts.shown("PARAM9"), scripts.shown("Option_music_volume"));  // both none
}

TEST(GameBuiltins, GameStartCallsTheForcedFullscreenHookOnlyWhenForced) {
    const struct {
        float forced;
        std::vector<std::string> printed;
    } cases[] = {{0, {}}, {1, {"forced"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.forced);
        HoGame game;
        game.settingForcedFullscreen = numberValue(c.forced);
        GameScripts scripts(&game);
        scripts.start(std::string("fun ") + kForcedFullscreenHook + " {\n    print forced\n}\n");
        EXPECT_EQ(scripts.lines, c.printed);
    }
}

TEST(GameBuiltins, TheForcedFullscreenHookIsAHookNameOfTheStartupTable) {
    EXPECT_TRUE(isStartupSymbol(findSymbol(kForcedFullscreenHook)));
}

}  // namespace
