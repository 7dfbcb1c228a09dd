// Whole games played headless: each folder of tests/data/games/run (but _common)
// is a small game tree laid over _common and played with `lumindra-tools run`.
// The case's file "args" holds the options (default "--trace --steps 300"), an
// optional "input" file is passed with --input, and the output followed by the
// line "exit N" must equal the file "expected".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

const fs::path kGames = fs::path(LUMINDRA_TEST_DATA) / "games/run";

using tooltest::readAll;

std::vector<std::string> caseNames() {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(kGames)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory() && name != "_common") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

class RunCase : public testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(RunCase, PlaysAsExpected) {
    const fs::path source = kGames / GetParam();
    const fs::path game = tooltest::processFolder("run_case_" + GetParam());
    fs::remove_all(game);
    fs::create_directories(game);
    const auto copy = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
    fs::copy(kGames / "_common", game, copy);
    fs::copy(source / "data", game / "data", copy);

    std::string args = fs::exists(source / "args") ? firstLine(readAll(source / "args"))
                                                   : "--trace --steps 300";
    if (fs::exists(source / "input")) args += " --input '" + (source / "input").string() + "'";
    const tooltest::ToolResult result = tooltest::runTool(game, "run " + args + " .");
    fs::remove_all(game);
    EXPECT_EQ(result.out + "exit " + std::to_string(result.status) + "\n",
              readAll(source / "expected"))
        << result.err;
}

INSTANTIATE_TEST_SUITE_P(Games, RunCase, testing::ValuesIn(caseNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The sample game in demo/ is played with the pointer: without input it shows
// its title and waits there for a click, without an error.
TEST(DemoGame, WaitsAtTheTitleForAClick) {
    const fs::path root = fs::path(LUMINDRA_TEST_DATA).parent_path().parent_path();
    const tooltest::ToolResult result = tooltest::runTool(root, "run --steps 1500 demo");
    EXPECT_EQ(result.out + "exit " + std::to_string(result.status) + "\n",
              "== Lumindra: Veilspire - the sample game ==\n"
              "Click Begin to play.\n"
              "exit 0\n")
        << result.err;
}

// The recorded walkthrough demo/walkthrough.input clicks through the whole
// game: every scene, the hidden-object search whose finds fly into the
// inventory bar, the zoom zone where an item taken from the bar is used, the
// key found in two halves, the puzzle and the restart into the epilogue, and
// the hint button (a hint in the scene, hints through a way into the next
// scene, none left), each step told by the line its script prints, without an
// error. The clicks reach
// the scripts only through pointer interaction, so this is the test that says
// whether the game can be played with the pointer.
TEST(DemoGame, WalkthroughPlaysTheWholeGame) {
    const fs::path root = fs::path(LUMINDRA_TEST_DATA).parent_path().parent_path();
    const tooltest::ToolResult result =
        tooltest::runTool(root, "run --input demo/walkthrough.input --steps 3100 demo");
    EXPECT_EQ(result.out + "exit " + std::to_string(result.status) + "\n",
              readAll(fs::path(LUMINDRA_TEST_DATA) / "games/demo.expected"))
        << result.err;
}

// The sample game speaks the language data/language.txt names: with
// "Language=fr" it reads data/_localization_fr.txt, and every line it tells
// (on screen and in the trace) is French.
TEST(DemoGame, SpeaksTheLanguageOfItsSetting) {
    const fs::path root = fs::path(LUMINDRA_TEST_DATA).parent_path().parent_path();
    const fs::path game = tooltest::processFolder("demo_fr");
    fs::remove_all(game);
    fs::copy(root / "demo", game, fs::copy_options::recursive);
    std::ofstream(game / "data/language.txt") << "Language=fr\n";
    const tooltest::ToolResult result = tooltest::runTool(
        game, "run --input " + (root / "demo/walkthrough.input").string() + " --steps 3100 .");
    EXPECT_EQ(result.status, 0) << result.err;
    for (const char* line : {"Cliquez sur Begin pour jouer.\n",
                             "Trouvez les allumettes, une moitié de clé et une plume.\n",
                             "Vous allumez la lanterne.\n",
                             "Le monde a recommencé ici. Merci d'avoir joué !\n"}) {
        EXPECT_NE(result.out.find(line), std::string::npos) << line << result.out;
    }
    EXPECT_EQ(result.out.find("Click Begin to play."), std::string::npos);
    fs::remove_all(game);
}

// The sample game keeps progress in the player's profile: after the
// walkthrough (which makes the profile Player1 in the main menu), a new run's
// menu continues the saved game where it was left.
TEST(DemoGame, ContinuesTheSavedGameOfAProfile) {
    const fs::path root = fs::path(LUMINDRA_TEST_DATA).parent_path().parent_path();
    const fs::path player = tooltest::processFolder("demo_player");
    fs::remove_all(player);
    const std::string userDir = " --user-dir '" + player.string() + "'";
    tooltest::ToolResult result = tooltest::runTool(
        root, "run --input demo/walkthrough.input --steps 3100" + userDir + " demo");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::exists(player / "profiles.sav"));
    EXPECT_TRUE(fs::exists(player / "Player1.profile"));

    // Begin, then Continue in the menu, with Player1 chosen since last time.
    const fs::path input = tooltest::processFolder("demo_continue.input");
    tooltest::writeAll(input, "550 move 600 560\n560 click 640 584\n690 move 860 320\n"
                              "700 click 870 314\n");
    result = tooltest::runTool(root, "run --trace --input '" + input.string() + "' --steps 900" +
                                         userDir + " demo");
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string continued = "Back to where you were.\n# ";
    const size_t at = result.out.find(continued);
    ASSERT_NE(at, std::string::npos) << result.out;
    EXPECT_NE(result.out.find("play scene s02_hall", at), std::string::npos) << result.out;
    fs::remove_all(player);
    fs::remove(input);
}

// The random_seed game prints three draws of set_random in each of its two
// worlds: --seed decides them, modulo 2^32, and without it they are those of
// the generator's standard seed, as in the game.
TEST(RunSeed, DecidesTheScriptsRandomNumbers) {
    const fs::path game = tooltest::processFolder("run_seed");
    fs::remove_all(game);
    fs::create_directories(game);
    const auto copy = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
    fs::copy(kGames / "_common", game, copy);
    fs::copy(kGames / "random_seed/data", game / "data", copy);
    const auto draws = [&](const std::string& options) {
        const tooltest::ToolResult result =
            tooltest::runTool(game, "run --steps 30 " + options + " .");
        EXPECT_EQ(result.status, 0) << options << '\n' << result.err;
        return result.out;
    };
    const std::string seven = draws("--seed 7");
    EXPECT_EQ(draws("--seed 7"), seven);
    EXPECT_EQ(draws("--seed 4294967303"), seven);  // 7 + 2^32
    const std::string unseeded = draws("");
    EXPECT_EQ(draws("--seed 5489"), unseeded);
    EXPECT_NE(unseeded, seven);
    for (const char* other : {"--seed 8", "--seed 0", "--seed 9223372036854775807"}) {
        const std::string out = draws(other);
        EXPECT_NE(out, seven) << other;
        EXPECT_NE(out, unseeded) << other;
    }
    for (const char* bad : {"--seed", "--seed -1", "--seed 1e3", "--seed 9223372036854775808"}) {
        const tooltest::ToolResult result =
            tooltest::runTool(game, std::string("run ") + bad + " .");
        EXPECT_EQ(result.status, 2) << bad;
        EXPECT_NE(result.err.find("--seed needs a count of 0 or more"), std::string::npos) << bad;
    }
    fs::remove_all(game);
}

namespace {

// A game of 40 main scenes and 10 small ones with about 850 tasks, written into
// `game`. Ways go round in circles: main scene i leads to i + 1 (a portal) and
// to 7i + 3, small scene k to k + 1, k + 3 and main scene 4k, and each main
// scene to a small one. In each of these scenes ten tasks have an on_hint that
// asks for a hint, goes elsewhere and leaves nothing to hint. The hall holds
// 200 tasks that block one another in rings of ten, one that blocks itself and
// two that block each other. The one task to do is s39's goal, reached through
// the hall's portal to s00.
void writeTangledGame(const fs::path& game) {
    constexpr int kMain = 40, kSmall = 10, kRings = 20, kRing = 10, kAsking = 10;
    std::ofstream list(game / "data/scenes.cfg");
    const auto scene = [&](const std::string& name, const std::string& elements,
                           const std::string& script) {
        fs::create_directories(game / "data" / name);
        std::ofstream(game / "data" / name / ("_" + name + ".scene")) << "V 1\nO root\n"
                                                                       << elements;
        std::ofstream(game / "data" / name / ("_" + name + ".script")) << script;
        list << "data/" << name << "\n";
    };
    const auto element = [](const std::string& name) { return "O " + name + "\nD 40 40\n"; };
    const auto task = [](const std::string& name, const std::string& using_) {
        return "task " + name + " \"\" $" + name + using_ + " { do { } }\n";
    };
    const auto mainName = [](int i) { return (i < 10 ? "s0" : "s") + std::to_string(i); };
    const auto smallName = [](int k) { return "sub_" + std::to_string(k); };

    // The hall: rings of blockers, the portal and the requests.
    std::string elements = element("portal_s00"), init = "init {\n    enable @portal_s00\n";
    std::string tasks = task("portal_s00", " +s00");
    const auto block = [&](const std::string& name, const std::string& blocker) {
        elements += element(name);
        init += "    enable @" + name + "\n    set @" + name + ".blocker @" + blocker + "\n";
        tasks += task(name, "");
    };
    for (int r = 0; r < kRings; ++r) {
        for (int j = 0; j < kRing; ++j) {
            const auto name = [r](int n) {
                return "r" + std::to_string(r) + "_" + std::to_string(n);
            };
            block(name(j), name((j + 1) % kRing));
        }
    }
    block("knot", "knot");
    block("pair_a", "pair_b");
    block("pair_b", "pair_a");
    scene("startup", elements, init + "}\n" + tasks +
          "on !opened {\n    after 0.1 {\n"
          "        engine_request_hint %h\n        print \"the goal far away:\" %h\n"
          "        engine_request_hint_glitter %h\n        print \"glitter:\" %h\n"
          "        complete s39::@goal\n"
          "        engine_request_hint %h\n        print \"nothing left:\" %h\n"
          "        enable s39::@goal\n        set +s39.is_blocked 1\n"
          "        engine_request_hint %h\n        print \"goal behind a blocked way:\" %h\n"
          "        set +s39.is_blocked 0\n"
          "        engine_request_hint %h\n        print \"the way open again:\" %h\n"
          "    }\n}\n");

    // The other scenes: ways (the first one a portal when `portal` is set), and
    // tasks whose on_hint asks and goes.
    const auto tangle = [&](const std::string& name, const std::vector<std::string>& ways,
                            bool portal, const std::string& away, const std::string& extra) {
        std::string elements, init = "init {\n", tasks;
        for (int j = 0; j < kAsking; ++j) {
            const std::string asking = "ask" + std::to_string(j);
            elements += element(asking);
            init += "    enable @" + asking + "\n";
            tasks += "task " + asking + " \"\" $" + asking + " {\n    fun .on_hint {\n"
                     "        engine_request_hint %x\n        goto +" + away +
                     "\n        set ##Show_hint 0\n    }\n    do { }\n}\n";
        }
        for (size_t n = 0; n < ways.size(); ++n) {
            const std::string way = (n == 0 && portal ? "portal_" : "way_") + ways[n];
            elements += element(way);
            init += "    enable @" + way + "\n";
            tasks += task(way, " +" + ways[n]);
        }
        if (!extra.empty()) {
            elements += element("goal");
            init += "    enable @goal\n";
            tasks += extra;
        }
        scene(name, elements, init + "}\n" + tasks);
    };
    for (int i = 0; i < kMain; ++i) {
        tangle(mainName(i),
               {mainName((i + 1) % kMain), mainName((7 * i + 3) % kMain), smallName(i % kSmall)},
               true, mainName((i + 5) % kMain), i == kMain - 1 ? task("goal", "") : "");
    }
    for (int k = 0; k < kSmall; ++k) {
        tangle(smallName(k),
               {smallName((k + 1) % kSmall), smallName((k + 3) % kSmall), mainName(4 * k)},
               false, smallName(k), "");
    }
}

}  // namespace

// Every request in a large game whose ways and blockers go round in circles
// and whose on_hint functions ask for hints and go elsewhere comes to an end:
// with the one task to do far away, with nothing left to do, and with that task
// behind a blocked way.
TEST(RunHints, EveryRequestInATangledGameEnds) {
    const fs::path game = tooltest::processFolder("run_hints_tangle");
    fs::remove_all(game);
    fs::create_directories(game);
    fs::copy(kGames / "_common", game, fs::copy_options::recursive);
    writeTangledGame(game);
    const tooltest::ToolResult result = tooltest::runTool(game, "run --steps 60 --seed 7 .");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out + "exit " + std::to_string(result.status) + "\n",
              "the goal far away: @startup:portal_s00\n"
              "glitter: ?\n"
              "nothing left: ?\n"
              "goal behind a blocked way: ?\n"
              "the way open again: @startup:portal_s00\n"
              "exit 0\n")
        << result.err;
    fs::remove_all(game);
}
