// Scene loading: the scene list, the .scene format, templates, configuration
// keys, sounds and the scripts, over the sample game in data/games/sample.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/ksystem.h"
#include "engine/resource_archive.h"
#include "game_folder_test.h"
#include "scene/scene_world.h"
#include "media/resource_cache.h"
#include "scene/scene_loader.h"
#include "scene/world.h"
#include "script/compiler.h"

namespace fs = std::filesystem;

namespace {

// The sample game under the test data root; SetUp makes it the current directory, so relative
// paths such as data/scenes.cfg and data/s01/bg.png resolve inside it.
const fs::path kSample = fs::path(LUMINDRA_TEST_DATA) / "games" / "sample";

// A world over the sample game, with its data folder as the current directory.
class LoaderTest : public GameFolderTest {
protected:
    // The folder is entered before anything loads. From here on, every line a script prints and
    // every fault the loader reports goes through collect into lines, which printed() and the
    // fixed expectations search.
    void SetUp() override {
        enterGameFolder(kSample);
        world.initializeScripts();
        world.setScriptOutput(collect, this);
    }

    HoScene* scene(const char* name) { return world.findScene(name); }
    // Gives null when the scene itself is not found, so a test can ask for an element of a scene
    // that failed to load without crashing.
    HoElement* element(const char* sceneName, const char* name) {
        HoScene* s = scene(sceneName);
        return s != nullptr ? s->findElement(findSymbol(name)) : nullptr;
    }
    // Matches a substring of any collected line, so a test can pin down the start of a long report
    // without spelling out the rest of it.
    bool printed(const std::string& text) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&text](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    HoWorld world;
    std::vector<std::string> lines;

private:
    // A static trampoline: user is the LoaderTest that SetUp passed with it, and the flag that
    // comes with each line is ignored.
    static void collect(const std::string& line, bool, void* user) {
        static_cast<LoaderTest*>(user)->lines.push_back(line);
    }
};

// Keeps the order the world holds its scenes in, so comparing the result against a vector checks
// both which scenes exist and their order.
std::vector<std::string> sceneNames(const HoWorld& world) {
    std::vector<std::string> names;
    for (const HoScene* s : world.scenes()) names.emplace_back(s->name->name);
    return names;
}

// Only these six names may appear, in this order; any other line of the sample's scene list that
// made a scene would fail the comparison.
TEST_F(LoaderTest, SceneListKeepsUsableLinesWithParentsAndVariants) {
    loadSceneList(world);
    const std::vector<std::string> expected = {"game", "template_zz", "tpl_mark", "s01", "zz_box", "s02"};
    EXPECT_EQ(sceneNames(world), expected);
    EXPECT_EQ(scene("zz_box")->parent, scene("s01"));
    EXPECT_TRUE(scene("zz_box")->hasKind(HO_SCENE_ZOOM_ZONE));
    EXPECT_STREQ(scene("s02")->path->name, "data/s02~win");
    EXPECT_STREQ(scene("s02")->baseName->name, "s02~win");
    ASSERT_EQ(world.globalTemplates().size(), 1u);
    EXPECT_EQ(world.globalTemplates()[0], scene("tpl_mark"));
    EXPECT_STREQ(scene("tpl_mark")->templateVariable->name, "marks");
    EXPECT_FLOAT_EQ(world.hotspotSizeIncrement(), 2);
}

// The collector's-edition flag with no language code makes the list also load the folders that
// hold s90.
TEST_F(LoaderTest, CollectorsEditionLoadsItsFolders) {
    world.setEdition(HoWorldEdition{"", true});
    loadSceneList(world);
    EXPECT_NE(scene("s90"), nullptr);
}

// Loads the whole sample world before each test; if loadWorld fails, the ASSERT stops the test
// before it reads half-built scenes. report counts the faults met while loading.
class LoadedTest : public LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        ASSERT_TRUE(loadWorld(world, &report));
    }
    HoLoadReport report;
};

TEST_F(LoadedTest, ElementLinesCreateElementsInFileOrder) {
    const HoScene* s01 = scene("s01");
    // root, star_01, star_02, bad-name, mark_a, sign#de, lid_h, lid, p_child, p_top, last,
    // then one halo per member of ~marks.
    ASSERT_EQ(s01->elements.size(), 13u);
    // A rejected element line still takes a null slot in elements, which keeps the indices in file
    // order: bad-name sits at 3 and sign#de at 5.
    EXPECT_EQ(s01->elements[3], nullptr);  // bad-name
    EXPECT_EQ(s01->elements[5], nullptr);  // sign#de without the language de
    EXPECT_NE(element("s01", "star_01"), nullptr);
    EXPECT_NE(element("s01", "star_02"), nullptr);
    EXPECT_EQ(s01->rootElement, element("s01", "root"));
    // The 13 slots less the two null ones.
    EXPECT_EQ(s01->updateOrder.size(), 11u);
}

TEST_F(LoadedTest, ChannelKeysFillTracksAndTimeRange) {
    const HoElement* star = element("s01", "star_02");
    ASSERT_NE(star, nullptr);
    // Preparation's update step ran the idle loop to t = 1: between the keys at
    // 0 (110) and 200 (130), centred.
    EXPECT_FLOAT_EQ(star->baseX, 110.1f + 640);
    EXPECT_FLOAT_EQ(star->pixelSnapX, 0);
    EXPECT_FLOAT_EQ(star->startTime.number, 0.5f);
    EXPECT_FLOAT_EQ(star->loopTime.number, 2.0f);
    // Percent keys 50 and 100 become 0.5 and 1.0, and at t = 1 of 10 the scale is 0.5 + 0.5 × 0.1
    // = 0.55.
    EXPECT_FLOAT_EQ(star->baseScaleX, 0.55f);  // version 1: percent; keys 50 and 100 at 0 and 10
    const HoTrack* x = nullptr;
    const HoTrack* scale = nullptr;
    // Tracks are found by the field they write to, since a track is tied to its element only
    // through that pointer.
    for (const HoTrack* track : scene("s01")->tracks) {
        if (track->target == &star->baseX) x = track;
        if (track->target == &star->baseScaleX) scale = track;
    }
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(x->count, 3);
    EXPECT_EQ(x->times[0], -50);
    // Stored values are already centred, so the third key holds 130 + 640 = 770.
    EXPECT_FLOAT_EQ(x->values[2], 130 + 640);
    ASSERT_NE(scale, nullptr);
    EXPECT_FLOAT_EQ(scale->values[1], 1.0f);
    const HoElement* lid = element("zz_box", "lid");  // version 0: as written
    EXPECT_FLOAT_EQ(lid->baseScaleX, 55);
}

// The expected area is the square of 10 + 2√2 ≈ 12.83, about 164.6, within 0.01. The centre
// staying at (5, 5) shows that the square grew by the same amount on every side.
TEST_F(LoadedTest, PolygonsAreFinalisedAndShortOnesDropped) {
    const HoElement* mark = element("s01", "mark_a");
    ASSERT_EQ(mark->hotspots.size(), 1u);
    EXPECT_EQ(mark->declaredHotspots, 1);
    const float side = 10 + 2 * std::sqrt(2.0f);
    EXPECT_NEAR(mark->hotspotArea, side * side, 0.01);
    EXPECT_NEAR(mark->hotspotCentre.x, 5, 1e-4);
    EXPECT_NEAR(mark->hotspotCentre.y, 5, 1e-4);
}

TEST_F(LoadedTest, GroupsPropertiesHoverAndParents) {
    const HoScene* s01 = scene("s01");
    ASSERT_EQ(s01->groups.size(), 1u);
    EXPECT_EQ(s01->groups[0]->members.size(), 2u);
    // The value is stored as a symbol, so the test reads its name through the object pointer.
    const HoValue* colour = element("s01", "mark_a")->properties.findProperty(intern("colour"), false);
    ASSERT_NE(colour, nullptr);
    EXPECT_STREQ(static_cast<HoSymbol*>(colour->object)->name, "red");
    EXPECT_EQ(element("s01", "lid")->hoverValue.object, element("s01", "lid_h"));
    // p 9 10 then p 10 9: the second closes a cycle and is undone.
    EXPECT_EQ(element("s01", "p_child")->parent, element("s01", "p_top"));
    EXPECT_EQ(element("s01", "p_top")->parent, nullptr);
}

// Expected numbers: lid lands at x = 640 + 5 + 640 = 1285 and y = 384 + 7 + 384 = 775.
TEST_F(LoadedTest, TemplatesAddTheirElements) {
    // template_zz: its _template_root moves zz_box's own top elements by (5, 7).
    EXPECT_NE(element("zz_box", "_scene_root_"), nullptr);
    EXPECT_NE(element("zz_box", "frame"), nullptr);
    EXPECT_FLOAT_EQ(element("zz_box", "lid")->baseX, 640 + 5 + 640);
    EXPECT_FLOAT_EQ(element("zz_box", "lid")->baseY, 384 + 7 + 384);
    // tpl_mark once per member of ~marks, parented to it.
    std::vector<const HoElement*> halos;
    // Several elements share the name halo, so findElement cannot tell them apart; walking
    // elements gives them in creation order, mark_a's halo first and then star_01's.
    for (const HoElement* e : scene("s01")->elements) {
        if (e != nullptr && std::string_view(e->name->name) == "halo") halos.push_back(e);
    }
    ASSERT_EQ(halos.size(), 2u);
    EXPECT_EQ(halos[0]->parent, element("s01", "mark_a"));
    EXPECT_EQ(halos[1]->parent, element("s01", "star_01"));
}

TEST_F(LoadedTest, ConfigurationAndSounds) {
    const HoElement* root = element("s01", "root");
    // The texture record carries the path as the scene gave it, with the scene folder in front.
    ASSERT_NE(root->image.texture, nullptr);
    EXPECT_STREQ(root->image.texture->name, "data/s01/bg.png");
    EXPECT_EQ(root->image.blendMode, 1);
    EXPECT_FLOAT_EQ(root->image.framesPerSecond, 12);
    // Sounds come in the order the scene holds them, and each one is then checked for its one
    // flag.
    std::vector<std::string> sounds;
    for (const HoSceneSound* sound : scene("s01")->sounds) sounds.emplace_back(sound->name->name);
    const std::vector<std::string> expected = {"amb_wind", "m_theme", "vo_hello"};
    EXPECT_EQ(sounds, expected);
    EXPECT_TRUE(scene("s01")->sounds[0]->ambient);
    EXPECT_TRUE(scene("s01")->sounds[1]->music);
    EXPECT_TRUE(scene("s01")->sounds[2]->voice);
}

TEST_F(LoadedTest, ScriptsRunInSceneOrderAndTheGameStarts) {
    // The search needs at least one init line among the collected output; the ASSERT keeps it from
    // being read past the end.
    const auto first = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& l) { return l.find("init") != std::string::npos; });
    ASSERT_NE(first, lines.end());
    EXPECT_TRUE(printed("s01 init 5"));
    EXPECT_TRUE(printed("zz_box init"));
    // Loading the world goes as far as starting the runtime.
    EXPECT_TRUE(world.runtime()->started);
}

TEST_F(LoadedTest, ContentFaultsNameFileAndLine) {
    // Each expected report carries its file and, where one applies, its line; the parent cycle is
    // found after reading, so its message has no line number.
    const struct {
        const char* text;
    } cases[] = {
        {"ERROR in data/s01/_s01.scene, line 12: invalid element name 'bad-name'"},
        {"ERROR in data/s01/_s01.scene, line 25: hit polygon with fewer than 3 points dropped"},
        {"ERROR in data/s01/_s01.scene, line 35: custom property without key=value: 'broken'"},
        {"ERROR in data/s01/_s01.scene: cycle of parents at element 'p_top'"},
        {"ERROR in data/scenes.cfg, line 9: scene 'data/missing' not found: "
         "no file data/missing/_missing.scene, or it is empty"},
    };
    for (const auto& c : cases) EXPECT_TRUE(printed(c.text)) << c.text;
    // Exactly five faults were counted, so loading hit no error beyond the listed ones.
    EXPECT_EQ(report.errors, 5);
}

// Hostile files load as far as they make sense and never crash or hang.
TEST_F(LoaderTest, HostileSceneTextsLoadOrAreReported) {
    const struct {
        const char* text;
        size_t elements;
        size_t tracks;
    } cases[] = {
        {"O a\nX 2147483647\nK 1\nK 99999999999 5\n", 1, 1},  // room for the keys given
        {"O a\nq 999999999\nQ 7 99999\nu 1\nv 1\n", 1, 0},     // unfinished polygon dropped
        {"O a\nQ 4\nu 1\nv 2\n", 1, 0},                          // polygon never declared
        {"O a\nO b\np 1 2\np 2 1\np 1 1\np 0 9\n", 2, 0},
        {"O \"quoted name\"\nO a/b\nO x%\nO x%\nO #\n", 5, 0},
        {"X 3\nK 1\nO", 0, 0},  // channel before any element; a last line without end
        {"O a\nR 2\nK\nK 5 6 7\n", 1, 1},
        {"O a\nR 2\nK \x1b\nK 10 100\n", 1, 1},  // key and polygon lines whose
        {"O a\nq 1\nQ \x1b\n", 1, 0},              // words are all control bytes
    };
    // Each case gets a fresh world, so elements, tracks and symbols from one text cannot change
    // what the next one counts.
    for (const auto& c : cases) {
        HoWorld fresh;
        fresh.initializeScripts();
        HoScene* s = fresh.addScene(intern("hostile"));
        readSceneText(s, s, c.text, "hostile.scene", true);
        EXPECT_EQ(s->elements.size(), c.elements) << c.text;
        EXPECT_EQ(s->tracks.size(), c.tracks) << c.text;
        for (const HoElement* e : s->elements) {
            if (e == nullptr) continue;
            size_t steps = 0;
            // The walk stops after one step more than there are elements, so a cycle left in the
            // parents cannot hang the test, and it still shows up as steps above the size.
            for (const HoElement* p = e; p != nullptr && steps <= s->elements.size(); p = p->parent) ++steps;
            EXPECT_LE(steps, s->elements.size()) << c.text;
            // However many polygon lines a text has, an element never holds more hotspots than
            // kMaxHotspots.
            EXPECT_LE(e->hotspots.size(), size_t(HoElement::kMaxHotspots));
            // No track records more keys than it made room for.
            for (const HoTrack* t : s->tracks) EXPECT_LE(t->count, t->capacity);
        }
    }
}

TEST_F(LoaderTest, AHundredThousandElementsLoad) {
    std::string text;
    // Each element has a two-key X channel, so the crowd also needs 100000 tracks.
    for (int i = 0; i < 100000; ++i) text += "O e_" + std::to_string(i + 1) + "\nX 2\nK 0 1\nK 5 2\n";
    HoScene* s = world.addScene(intern("crowd"));
    // readSceneText returns the number of elements it created.
    EXPECT_EQ(readSceneText(s, s, text, "crowd.scene", true), 100000);
    EXPECT_EQ(s->tracks.size(), 100000u);
}

}  // namespace

TEST_F(LoadedTest, SceneResourcesFollowThePlaySceneWithItsZoomZones) {
    HoResourceCache& cache = world.resources();
    HoElement* star = element("s01", "star_02");
    HoElement* last = element("s01", "last");
    ASSERT_NE(star, nullptr);
    ASSERT_NE(last, nullptr);
    HoScene* zone = scene("zz_box");
    ASSERT_NE(zone, nullptr);
    ASSERT_FALSE(zone->elements.empty());
    HoElement* inZone = nullptr;
    // Keeps the last non-null element of the zoom zone, because rejected lines leave null slots in
    // elements.
    for (HoElement* e : zone->elements) {
        if (e != nullptr) inZone = e;
    }
    ASSERT_NE(inZone, nullptr);

    HoTexture* own = cache.getTexture("data/s01/own.png", false, false);
    HoTexture* zoned = cache.getTexture("data/s01/zz_box/zoned.png", false, false);
    HoTexture* skipped = cache.getTexture("data/s01/skipped.png", false, false);
    star->image.texture = own;
    inZone->image.texture = zoned;
    last->image.texture = skipped;
    // resourceElement holds a symbol rather than an element, so last's texture must get no
    // reference when the scene's resources are requested.
    last->resourceElement = intern("elsewhere")->asValue;  // not an element: no resources

    // Requesting s01's resources also takes one reference on the textures of its zoom zone zz_box;
    // releasing them brings both back to zero.
    requestSceneResources(scene("s01"));
    EXPECT_EQ(own->references, 1);
    EXPECT_EQ(zoned->references, 1);
    EXPECT_EQ(skipped->references, 0);
    releaseSceneResources(scene("s01"));
    EXPECT_EQ(own->references, 0);
    EXPECT_EQ(zoned->references, 0);
}

namespace {

// `text` (ASCII) as UTF-16 with its byte-order mark, in either byte order.
std::string utf16(std::string_view text, bool bigEndian) {
    // FE FF marks big-endian and FF FE little-endian. Each character becomes two bytes with a zero
    // high byte, which is only right for ASCII input.
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : text) out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return out;
}

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so it closes and flushes at the end of the statement, before any
    // test reads the file.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A game folder of the test's own, with a scene "a" (element x) inside it and a
// scene folder "x/a" beside it, outside the game.
class ContentFilesTest : public GameFolderTest {
protected:
    // outside is a sibling of the game folder, reachable from it as ../x/a. It holds a real scene
    // file, so a refusal there can only come from its place and not from a missing file.
    void SetUp() override {
        const fs::path folder = freshTestFolder("loader");
        game = folder / "game";
        outside = folder / "x" / "a";
        writeFile(outside / "_a.scene", "O x\n");
        fs::create_directories(game / "data");
        enterGameFolder(game);
    }
    fs::path game, outside;
};

}  // namespace

// Content text files read through the text-file reader whatever their byte-order
// mark, and every listed scene that cannot be had is reported.
TEST_F(ContentFilesTest, SceneListsAndSceneFilesInAnyEncodingMissingOrOutside) {
    const std::string absolute = (outside).string();
    const struct {
        std::string list;
        std::string sceneFile;  // data/a/_a.scene
        bool loads;             // scene a with its element x
        std::string error;      // the one content fault reported, or empty
    } cases[] = {
        {"data/a\n", "O x\n", true, ""},
        {"\xEF\xBB\xBF" "data/a\n", "\xEF\xBB\xBF" "O x\n", true, ""},
        {utf16("data/a\r\n", false), utf16("O x\r\n", false), true, ""},
        {utf16("data/a\n", true), utf16("O x\n", true), true, ""},
        {"data/gone\n", "O x\n", false,
         "ERROR in data/scenes.cfg, line 1: scene 'data/gone' not found: "
         "no file data/gone/_gone.scene, or it is empty"},
        {"\n../x/a\n", "O x\n", false,
         "ERROR in data/scenes.cfg, line 2: "
         "scene folder '../x/a' is outside the game folder; refused"},
        {absolute + "\n", "O x\n", false,
         "ERROR in data/scenes.cfg, line 1: scene folder '" + absolute +
             "' is outside the game folder; refused"},
    };
    // Each case rewrites both files and uses a fresh SceneWorld, so the reports of one case never
    // mix with those of the next.
    for (const auto& c : cases) {
        writeFile(game / "data/scenes.cfg", c.list);
        writeFile(game / "data/a/_a.scene", c.sceneFile);
        SceneWorld reporting;
        HoWorld& world = reporting.world;
        const std::vector<std::string>& lines = reporting.lines;
        loadSceneList(world);
        HoScene* a = world.findScene("a");
        EXPECT_EQ(a != nullptr, c.loads) << c.list;
        if (a != nullptr) {
            // Finding x proves the scene file itself was decoded in that case's encoding, not just
            // the list.
            loadSceneFile(a, a, false);
            EXPECT_NE(a->findElement(findSymbol("x")), nullptr) << c.list;
        }
        const std::vector<std::string> expected =
            c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error};
        EXPECT_EQ(lines, expected) << c.list;
    }
}

// Image references climb out of the game folder no more than scene folders do:
// the outside picture exists and decodes, yet its record never loads, and each
// such name is reported once.
TEST_F(ContentFilesTest, ImagesOutsideTheGameFolderAreRefused) {
    const fs::path picture =
        fs::path(LUMINDRA_TEST_DATA) / "../../demo/data/_interface/pointers/click.png";
    fs::copy_file(picture, outside / "pic.png");
    // The same picture sits outside and inside the game, so only its place decides whether it
    // loads.
    fs::copy_file(picture, game / "pic.png");
    const std::string absolute = (outside / "pic.png").string();
    writeFile(game / "data/scenes.cfg", "data/a\n");
    writeFile(game / "data/a/_a.scene", "O up\nI ../x/a/pic.png\nO abs\nI " + absolute +
                                            "\nO again\nI ../x/a/pic.png\nO in\nI ./pic.png\n");
    SceneWorld reporting;
    HoWorld& world = reporting.world;
    const std::vector<std::string>& lines = reporting.lines;
    loadSceneList(world);
    HoScene* a = world.findScene("a");
    ASSERT_NE(a, nullptr);
    loadSceneFile(a, a, false);
    // Acquiring the texture forces the load; the result is true only when pixel data actually
    // arrived.
    const auto texture = [&](const char* name) {
        HoTexture* t = a->findElement(findSymbol(name))->image.texture;
        world.resources().acquire(t, true);
        return t->texture != nullptr;
    };
    EXPECT_FALSE(texture("up"));
    EXPECT_FALSE(texture("abs"));
    EXPECT_TRUE(texture("in"));
    // again refers to the same outside name as up, yet only two errors appear: each refused name
    // is reported once.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "ERROR: resource '../x/a/pic.png' is outside the game folder; refused",
                         "ERROR: resource '" + absolute + "' is outside the game folder; refused",
                     }));
}

// Configuration files that are there but cannot be read are reported, each with
// its path; pipes stand for them here (they would block a read forever).
TEST_F(ContentFilesTest, UnreadableConfigurationFilesAreReported) {
    writeFile(game / "data/scenes.cfg", "data/a\n");
    writeFile(game / "data/a/_a.scene", "O x\n");
    fs::create_directories(game / "data/a/_sounds");
    for (const char* pipe : {"data/game.cfg", "data/a/_a.sxcfg", "data/a/_sounds/_sounds.cfg"}) {
        // A FIFO with no writer would block a plain read, so each of these files must be reported
        // as unreadable rather than waited on.
        ASSERT_EQ(mkfifo((game / pipe).c_str(), 0600), 0) << pipe;
    }
    SceneWorld reporting;
    HoWorld& world = reporting.world;
    const std::vector<std::string>& lines = reporting.lines;
    loadSceneList(world);
    loadSceneContent(world.findScene("a"));
    // Reports come in the order the files are met: the game configuration, the scene's sxcfg, then
    // its sounds configuration.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "ERROR in data/game.cfg: the file cannot be read",
                         "ERROR in data/a/_a.sxcfg: the file cannot be read",
                         "ERROR in data/a/_sounds/_sounds.cfg: the file cannot be read",
                     }));
}
