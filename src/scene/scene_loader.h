// Loading the game's scenes: the scene list, each scene's elements, groups,
// tracks, templates and sounds, their preparation, and the compilation and
// initialisation of the scene scripts, as whole passes or in slices.
//
// Four passes run over the whole scene list, each scene once per pass and in
// list order: creation (loadSceneList), content (loadSceneContent),
// preparation (prepareScene), then the scripts (compileScene and
// initializeScene). Every fault in the content goes to
// HoWorld::reportContent; nothing here throws or stops on bad content.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class HoWorld;
struct HoScene;

// The platform name scene folders may carry as a variant ("folder~win").
inline constexpr const char* kScenePlatform = "win";

// Creation pass: the root scene's configuration and script, then one scene per
// usable line of data/scenes.cfg, the special scenes and the global templates.
// Requires HoWorld::initializeScripts. A missing scenes.cfg leaves the root alone.
void loadSceneList(HoWorld& world);
// Registers the atlas pages and sub-images of every listed scene (after
// loadSceneList; nothing is loaded).
void readSceneAtlases(HoWorld& world);

// Creates one listed scene (HoWorld::createScene) and gives it its
// configuration and script source. Null when the world has no runtime.
HoScene* createListedScene(HoWorld& world, std::string_view path, HoScene* parent,
                           std::string_view baseName);

// Content pass of one scene: its file, templates, root and camera elements,
// update order and sounds. Runs once; later calls do nothing.
void loadSceneContent(HoScene* scene);

// Reads the .scene file of `source` (through the world's cache) and creates its
// elements, groups and tracks in `target`. Without `rootAllowed` an element
// named "root" is skipped. Returns the number of elements lines read.
int32_t loadSceneFile(HoScene* target, HoScene* source, bool rootAllowed);

// The same over a text already in memory; `fileName` names it in reports.
// Every length is checked against the text's end.
int32_t readSceneText(HoScene* target, HoScene* source, std::string_view text,
                      std::string_view fileName, bool rootAllowed);

// Preparation pass of one scene: centring, "anim:" and "#" configuration keys,
// element resources and links, groups, one update step. Runs once.
void prepareScene(HoScene* scene);

// Requests (acquires) or releases every resource of the scene's elements and
// sounds in the resource cache, and of its zoom zones: images and particle
// systems of the elements (or of the element their Resource_element names), the
// ambient and ambient_other sounds, and every sound that is neither music nor
// ambient. The play-scene switch calls them.
void requestSceneResources(HoScene* scene);
void releaseSceneResources(HoScene* scene);

// Compiles one scene's script (its source between common_all and
// common_all_post). Runs once per scene.
void compileScene(HoScene* scene);
// With the scene current: the scene's serializable flag into its script, the
// post-compile check and the init bodies; the previous current scene is put back.
void initializeScene(HoScene* scene);

// Where a sliced load has got to. Each stage walks the scene list; a slice stops
// once more than kLoadSliceUnits were counted since it began.
struct HoLoadProgress {
    enum Stage : int32_t { kContent, kPreparation, kCompilation, kInitialisation, kStart, kDone };
    Stage stage = kContent;
    size_t nextScene = 0;
};
inline constexpr int32_t kLoadSliceUnits = 30;

// One slice of the loading stages; true once the game has started.
bool loadWorldSlice(HoWorld& world, HoLoadProgress* progress);

// What a whole-world load did.
struct HoLoadReport {
    int32_t scenes = 0;    // in the list, the root included
    int32_t elements = 0;  // created, over all scenes
    int32_t errors = 0;    // content faults and script errors reported
};

// Runs every pass to the game start: loadSceneList, then the slices until the
// game starts. `report` (may be null) receives the counts; errors are counted
// only when no one else collects the script output. False when the world has no
// runtime.
bool loadWorld(HoWorld& world, HoLoadReport* report);
